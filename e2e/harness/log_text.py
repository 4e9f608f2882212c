"""debug.log's messages as the page sent them: the program writes each on one line, with the
escape character and every character that could break or fake a line written as an escape."""

import re

_ESCAPE = re.compile(r"\\(\\|n|r|t|x[0-9a-f]{2}|u[0-9a-f]{4})")
_NAMED = {"\\": "\\", "n": "\n", "r": "\r", "t": "\t"}


def unescape(message):
    """The text the page logged ("\\x" escapes of bytes that were not UTF-8 come back as the
    replacement character's stand-in, a code point below 256)."""
    def one(match):
        code = match.group(1)
        return _NAMED.get(code) or chr(int(code[1:], 16))
    return _ESCAPE.sub(one, message)
