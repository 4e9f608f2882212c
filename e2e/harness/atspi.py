"""The program as a screen reader meets it: its accessibility tree over AT-SPI (pyatspi).

WebKitGTK hands the page's tree to the accessibility bus, which the session bus starts on
demand (at-spi-bus-launcher). A node here is read afresh on every call: the tree changes under
the suite, and a cached node would tell what was, not what is.
"""

import os

from .poll import Failed, wait_for
from .program import MAIN_TITLE

APP_NAME = "com.clipsqueeze.desktop"


def _use_this_sessions_bus():
    """The display may still name an accessibility bus that has gone: one that a program on
    another session bus started, gone with that bus. Reading it ends the reader with an abort;
    this session's own bus is asked instead, for this process and the programs it starts."""
    if os.environ.get("AT_SPI_BUS_ADDRESS"):
        return
    try:
        os.environ.update(bus_environment({}))
    except Exception:  # noqa: BLE001 - no session bus or no launcher: missing() says so
        pass


def missing():
    """What this machine lacks for reading the tree, or None."""
    _use_this_sessions_bus()
    if os.environ.get("NO_AT_BRIDGE") == "1":
        return "NO_AT_BRIDGE=1 keeps GTK programs off the accessibility bus"
    if os.environ.get("GTK_A11Y") == "none":
        return "GTK_A11Y=none keeps GTK programs off the accessibility bus"
    try:
        import pyatspi  # noqa: F401 - only whether it loads
    except ImportError:
        return "python3-pyatspi is not installed (scripts/install-deps.sh installs it)"
    try:
        pyatspi.Registry.getDesktop(0).childCount
    except Exception as error:  # noqa: BLE001 - any failure means no bus
        return f"no accessibility bus (at-spi2-core's at-spi-bus-launcher): {error}"
    return None


def _pyatspi():
    import pyatspi
    return pyatspi


def _fresh(node):
    try:
        node.clearCache()
    except Exception:  # noqa: BLE001 - a node that is gone has nothing to clear
        pass
    return node


def children(node):
    _fresh(node)
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # noqa: BLE001 - a node removed while it was read
        return []


def walk(node, prune=None):
    """The node and every node below it, depth first, in the page's order; not below a node for
    which `prune(node)` holds (a list of a thousand rows costs a call per node read)."""
    stack = [node]
    while stack:
        current = stack.pop()
        yield current
        if prune is None or not prune(current):
            stack.extend(reversed(children(current)))


def role(node):
    try:
        return node.getRoleName()
    except Exception:  # noqa: BLE001
        return ""


def name(node):
    try:
        return _fresh(node).name or ""
    except Exception:  # noqa: BLE001
        return ""


def text(node):
    """The node's own text (what a status region or a paragraph says)."""
    try:
        t = _fresh(node).queryText()
        return t.getText(0, -1)
    except Exception:  # noqa: BLE001
        return ""


def attributes(node):
    try:
        return dict(a.split(":", 1) for a in _fresh(node).getAttributes() if ":" in a)
    except Exception:  # noqa: BLE001
        return {}


def value(node):
    """(current, minimum, maximum, value text) of a progress bar or slider."""
    v = _fresh(node).queryValue()
    spoken = attributes(node).get("valuetext", "")
    try:
        spoken = v.text or spoken
    except AttributeError:
        pass
    return v.currentValue, v.minimumValue, v.maximumValue, spoken


def has_state(node, state):
    try:
        return _fresh(node).getState().contains(state)
    except Exception:  # noqa: BLE001
        return False


def is_focused(node):
    return has_state(node, _pyatspi().STATE_FOCUSED)


def is_checked(node):
    return has_state(node, _pyatspi().STATE_CHECKED)


def describe(node):
    return f"{role(node)} {name(node)!r}" if node is not None else "nothing"


def _process(node):
    try:
        return node.get_process_id()
    except Exception:  # noqa: BLE001 - an application that has gone
        return None


def application(pid, timeout=30.0):
    """The application node of the program whose process is `pid`, once it is on the bus (an
    earlier run, ended, may still be listed under the same name)."""
    def find_it():
        desktop = _pyatspi().Registry.getDesktop(0)
        return next((a for a in children(desktop)
                     if name(a) == APP_NAME and _process(a) == pid), None)
    return wait_for(f"{APP_NAME} (process {pid}) on the accessibility bus", find_it, timeout)


def document(pid, timeout=30.0):
    """The page's document node (not the blank one the view starts on)."""
    return wait_for("the page's document on the accessibility bus",
                    lambda: find(application(pid, timeout), "document web", MAIN_TITLE), timeout)


def bus_environment(env):
    """`env` with the address of the accessibility bus this process reads: a program started on
    another session bus would otherwise have its own, where the suite cannot see it."""
    from gi.repository import Gio
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                          None, Gio.DBusCallFlags.NONE, 10000, None)
    return dict(env, AT_SPI_BUS_ADDRESS=reply.unpack()[0])


def facts(doc):
    """The facts card as a screen reader pairs it: each term with the value after it."""
    pairs, term = [], None
    for node in walk(doc):
        if role(node) == "description term":
            term = text(node) or name(node)
        elif role(node) == "description value" and term is not None:
            pairs.append((term, text(node) or name(node)))
            term = None
    return pairs


def find(root, role_name, name_is=None, where=None, prune=None):
    """The first node below `root` of `role_name` (any role when None) whose name is `name_is`
    (when given) and for which `where(node)` holds (when given); `prune` as for `walk`."""
    for node in walk(root, prune):
        if role_name is not None and role(node) != role_name:
            continue
        if name_is is not None and name(node) != name_is:
            continue
        if where is not None and not where(node):
            continue
        return node
    return None


def find_all(root, role_name):
    return [node for node in walk(root) if role(node) == role_name]


def wait_node(root, role_name, name_is=None, where=None, timeout=30.0):
    what = f"{role_name or 'a node'} {name_is!r}" if name_is is not None else role_name
    return wait_for(f"{what} in the accessibility tree",
                    lambda: find(root, role_name, name_is, where), timeout)


# The focus as a screen reader follows it: from the "focused" state changes the program
# announces, not from the states read off the tree, which WebKit may report for a node the page
# has already moved on from.
_focus_events = []


def follow_focus():
    """Starts recording where the focus goes (call once, before the keys)."""
    if not _focus_events:
        _pyatspi().Registry.registerEventListener(_on_focus, "object:state-changed:focused")
        _focus_events.append(None)


def _on_focus(event):
    if event.detail1:
        _focus_events.append(event.source)


def _pump():
    """Hands over the events that have arrived (they come with the main loop, which the suite
    does not otherwise run)."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def _parent_process(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def _of_program(node, pid):
    """Whether `node` is the program's own or its web process's (the page's tree lives there)."""
    process = _process(node)
    return process is not None and (process == pid or _parent_process(process) == pid)


def focused(pid):
    """The node of the program `pid` that last gained the keyboard's focus, or None."""
    _pump()
    for node in reversed(_focus_events[1:]):
        if _of_program(node, pid):
            return node
    return None


def focus_mark():
    """A mark in the focus's history, for `wait_focus(since=...)`."""
    _pump()
    return len(_focus_events)


def wait_focus(pid, role_name, name_is, timeout=15.0, since=None):
    """Waits until the focus of the program `pid` is on the node of `role_name` named
    `name_is` (or, with a mark from `focus_mark`, has been there since); returns it."""
    def matches(node):
        return node is not None and role(node) == role_name and name(node) == name_is

    def on_it():
        if since is None:
            node = focused(pid)
            return node if matches(node) else None
        _pump()
        return next((n for n in _focus_events[since:] if _of_program(n, pid) and matches(n)), None)
    try:
        return wait_for(f"the focus on {role_name} {name_is!r}", on_it, timeout)
    except Failed as error:
        raise Failed(f"{error}; it is on {describe(focused(pid))}") from None


def press(node):
    """Activates the node through its first action, as a screen reader's user does."""
    action = _fresh(node).queryAction()
    if action.nActions < 1 or not action.doAction(0):
        raise Failed(f"{describe(node)} could not be activated")


def extents(node):
    """(x, y, width, height) of the node on the screen."""
    box = _fresh(node).queryComponent().getExtents(_pyatspi().DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def grab_focus(node):
    """Moves the keyboard's focus to the node, as a screen reader's focus command does."""
    if not _fresh(node).queryComponent().grabFocus():
        raise Failed(f"{describe(node)} did not take the focus")


def scroll_into_view(node):
    """Scrolls what holds the node until it shows, as a screen reader's review cursor does."""
    _fresh(node).queryComponent().scrollTo(_pyatspi().SCROLL_ANYWHERE)
