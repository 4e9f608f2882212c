"""The real GTK file dialogs, used as a keyboard user does: the path is pasted, not typed."""

import subprocess
import time

from .poll import wait_for, within
from .screen import activate, key, run, wait_no_window, wait_window, windows_named

DIALOG_TITLES = ("^About ClipSqueeze$", "^Open$", "^Save$", "^Replace File$", "^Save to folder$")


def _paste(text, field_key, then=("Return",)):
    """`text` pasted into the field `field_key` reaches, then `then` pressed. xdotool type drops
    characters missing from the keymap: the text is pasted instead. xclip serves the clipboard in
    the foreground until we stop it (never another run's xclip)."""
    clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
    try:
        clipboard.stdin.write(text.encode())
        clipboard.stdin.close()
        wait_for("the path on the clipboard", lambda: run(
            "xclip", "-o", "-selection", "clipboard", check=False).stdout == text, 10)
        key(field_key)
        time.sleep(0.2)
        key("ctrl+v")
        time.sleep(0.2)
        key(*then)
    finally:
        clipboard.kill()
        clipboard.wait()


def choose_file(title, path, replace_name=False):
    """Waits for the dialog titled `title` and chooses `path` in it.

    Open dialogs take the path in their location field (Ctrl+L); Save dialogs in their name field,
    whose proposed name is replaced (`replace_name`, Ctrl+A). Returns the dialog's window id.
    """
    dialog = wait_window(f"the {title} dialog", f"^{title}$")
    activate(dialog)
    _paste(str(path), "ctrl+a" if replace_name else "ctrl+l")
    wait_no_window(f"the {title} dialog to close", f"^{title}$", 15)
    return dialog


def choose_all_files(title, folder):
    """In the Open dialog titled `title` (several files allowed): goes to `folder` through the
    location field, selects every file its filter lists (Ctrl+A in the list) and opens them."""
    dialog = wait_window(f"the {title} dialog", f"^{title}$")
    activate(dialog)
    # The field completes what it is given with the start the folder's files share, selected:
    # Delete takes that away before Return goes into the folder. The list takes the keys once
    # the folder is read, which a loaded machine may take a while to do; until then they
    # change nothing, and the steps are taken again.
    for _ in range(5):
        _paste(str(folder).rstrip("/") + "/", "ctrl+l", then=())
        time.sleep(0.5)
        key("Delete", "Return")
        time.sleep(1)
        key("ctrl+a")
        time.sleep(0.5)
        key("Return")
        if within(5, lambda: not windows_named(f"^{title}$")):
            return dialog
    wait_no_window(f"the {title} dialog to close", f"^{title}$", 15)
    return dialog


def choose_folder(title, folder):
    """In the folder chooser titled `title`: goes into `folder` through the location field and
    chooses it (Alt+O, its Open button, with nothing in it selected)."""
    dialog = wait_window(f"the {title} dialog", f"^{title}$")
    activate(dialog)
    _paste(str(folder).rstrip("/") + "/", "ctrl+l")
    time.sleep(1)
    key("alt+o")
    wait_no_window(f"the {title} dialog to close", f"^{title}$", 15)
    return dialog


def confirm_replace():
    """Answers "Replace" in the question that follows a Save dialog naming an existing file
    (its default answer is Cancel)."""
    question = wait_window("the Replace File question", "^Replace File$")
    activate(question)
    key("alt+r")
    wait_no_window("the Replace File question to close", "^Replace File$", 15)
    return question


def close_stray_dialogs():
    """A failed scenario may leave a dialog open, holding the keyboard: close it."""
    for title in DIALOG_TITLES:
        for window in windows_named(title):
            activate(window)
            key("Escape")
