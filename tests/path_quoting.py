"""How the reports for reading and the diagnostics show a path, computed on its own for the
tests to compare with."""

C_ESCAPES = {0x07: "\\a", 0x08: "\\b", 0x09: "\\t", 0x0A: "\\n", 0x0B: "\\v", 0x0C: "\\f",
             0x0D: "\\r"}


def quoted_path(raw):
    """A path as the reports show it: as it is if it is printable UTF-8, else in double quotes
    with C escapes, as version control tools quote file names. Python's own UTF-8 decoder says
    what a character is; C0 and C1 control characters and DEL are not printable."""
    characters = []  # (text, raw bytes), text None for a byte that is not a printable character
    i = 0
    while i < len(raw):
        for length in (1, 2, 3, 4):
            try:
                character = raw[i:i + length].decode("utf-8")
            except UnicodeDecodeError:
                continue
            if len(character) == 1:
                break
        else:
            character = None
            length = 1
        code = ord(character) if character else None
        if code is None or code < 0x20 or 0x7F <= code <= 0x9F:
            characters += [(None, bytes([b])) for b in raw[i:i + length]]
        else:
            characters.append((character, raw[i:i + length]))
        i += length
    if all(text is not None for text, _ in characters):
        return raw.decode("utf-8")
    shown = ""
    for text, original in characters:
        if text is None:
            shown += C_ESCAPES.get(original[0], "\\%03o" % original[0])
        else:
            shown += "\\" + text if text in "\"\\" else text
    return '"' + shown + '"'
