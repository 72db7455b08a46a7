#!/usr/bin/env python3
"""Fails when a function marked MORVANTA_VECTOR_CLONES is called from another file than the one
defining it, or is marked in a header: clang 14 cannot call a set of clones from another file (the
link fails, or the call lands in the selector and computes nothing), so each clone has a plain
function in front of it for other files (effects/CpuDispatch.h).

    clone-calls.py [--fixture FIXTURE] DIRECTORY...

--fixture first checks FIXTURE, whose lines marked "expect-violation" must be exactly the ones
reported, so the check is shown to fail where it should.

Reads every C++ file under the directories with comments, literals and preprocessor lines blanked
out. A name followed by "(" counts as a call unless a type or a qualified name's type stands
before it (a declaration); a clone's name must not be taken by another function's calls either.
"""

import os
import re
import sys

MARK = "MORVANTA_VECTOR_CLONES"
EXTENSIONS = (".cpp", ".cc", ".cxx", ".h", ".hpp")
HEADERS = (".h", ".hpp")
# Words that may stand right before a call's name.
NOT_TYPES = {"return", "case", "else", "do", "throw", "co_return", "co_yield", "new", "delete",
             "sizeof", "decltype", "noexcept", "and", "or", "not"}

IDENT = r"[A-Za-z_]\w*"


def blank(text):
    """The code alone: comments, string and character literals and preprocessor lines become
    spaces, newlines stay, so offsets keep their line numbers."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A directive runs to the first newline without a backslash before it.
            j = i
            while j < n and not (text[j] == "\n" and text[j - 1] != "\\"):
                j += 1
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        if c == "\n":
            line_start = True
        elif not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text.startswith('R"', i) and not (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\\s]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i + m.end())
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) opens no character literal.
            number = re.search(r"[\w.]*$", text[max(0, i - 64):i]).group(0)
            if c == "'" and number[:1].isdigit():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def skip_balanced(code, i, opening, closing):
    """The offset just past the bracket group starting at code[i] == opening."""
    depth = 0
    while i < len(code):
        if code[i] == opening:
            depth += 1
        elif code[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def marked_name(code, start):
    """The name of the function a mark at start stands before: the word before the first "(" that
    opens no attribute."""
    i = start + len(MARK)
    while i < len(code):
        m = re.compile(r"\s*(__attribute__|__declspec|alignas)\s*(?=\()").match(code, i)
        if m:
            i = skip_balanced(code, m.end(), "(", ")")
            continue
        if code.startswith("[[", i):
            i = skip_balanced(code, i, "[", "]")
            continue
        if code[i] == "(":
            words = re.findall(IDENT, code[start + len(MARK):i])
            return words[-1] if words else None
        if code[i] in ";{}":
            return None
        i += 1
    return None


def token_before(code, offset):
    """The token that ends right before offset, and where it starts, skipping spaces: an identifier,
    "::", "->" or one character."""
    i = offset
    while i > 0 and code[i - 1].isspace():
        i -= 1
    if i == 0:
        return "", 0
    if code[i - 1].isalnum() or code[i - 1] == "_":
        j = i
        while j > 0 and (code[j - 1].isalnum() or code[j - 1] == "_"):
            j -= 1
        return code[j:i], j
    if code[i - 2:i] in ("::", "->"):
        return code[i - 2:i], i - 2
    return code[i - 1], i - 1


def is_name(token):
    return bool(re.fullmatch(IDENT, token)) and token not in NOT_TYPES


def opening_bracket(code, at):
    """The offset of the "<" matching the ">" at code[at], or None where none closes a template
    argument list before the statement begins (a comparison)."""
    depth = 0
    for i in range(at, -1, -1):
        if code[i] == ">" and code[i - 1:i + 1] != "->":
            depth += 1
        elif code[i] == "<":
            depth -= 1
            if depth == 0:
                return i
        elif code[i] in ";{}=":
            return None
    return None


def qualified_start(code, at):
    """Where the name at offset at starts with its qualification (Outer<T>::Inner::name)."""
    while True:
        token, before = token_before(code, at)
        if token != "::":
            return at
        token, scope = token_before(code, before)
        if token == ">":
            opening = opening_bracket(code, scope)
            if opening is None:
                return before
            token, scope = token_before(code, opening)
        if not re.fullmatch(IDENT, token):
            return before
        at = scope


def ends_type(code, token, at):
    """Whether the token at offset at can end the type of a declaration that follows it."""
    if re.fullmatch(IDENT, token):
        return token not in NOT_TYPES
    if token == ">":
        opening = opening_bracket(code, at)
        return opening is not None and is_name(token_before(code, opening)[0])
    if token in ("*", "&"):
        operand, at = token_before(code, at)
        if operand in ("*", "&", ">"):
            return ends_type(code, operand, at)
        if not is_name(operand):
            return False
        # T* name or const T& name opens a declaration; x * name (...) multiplies.
        previous, at = token_before(code, qualified_start(code, at))
        if previous == ":":
            return token_before(code, at)[0] in ("public", "protected", "private")
        return previous in ("", ";", "{", "}") or is_name(previous)
    return False


def is_declaration(code, offset):
    """Whether the name at offset is declared or defined here rather than called: a type stands
    before it (or before its qualification)."""
    token, at = token_before(code, qualified_start(code, offset))
    return ends_type(code, token, at)


def sources(directories):
    for directory in directories:
        for root, dirs, files in os.walk(directory):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(EXTENSIONS):
                    yield os.path.join(root, name)


def check(directories):
    """The problems found, as (path, line, message), and the names of the clones."""
    code = {}
    for path in sources(directories):
        with open(path, encoding="utf-8", errors="replace") as f:
            code[path] = blank(f.read())

    problems = []
    clones = {}   # name -> defining file
    for path, text in code.items():
        for mark in re.finditer(r"\b%s\b" % MARK, text):
            name = marked_name(text, mark.start())
            line = line_of(text, mark.start())
            if name is None:
                problems.append((path, line, "%s marks no function" % MARK))
            elif path.endswith(HEADERS):
                problems.append((path, line, "%s marked in a header; mark its definition in the source file"
                                 % name))
            elif name in clones and clones[name] != path:
                problems.append((path, line, "%s is marked in %s too; give the clones distinct names"
                                 % (name, clones[name])))
            else:
                clones[name] = path

    if clones:
        pattern = re.compile(r"\b(%s)\s*\(" % "|".join(map(re.escape, clones)))
        for path, text in code.items():
            for call in pattern.finditer(text):
                name = call.group(1)
                if path != clones[name] and not is_declaration(text, call.start(1)):
                    problems.append((path, line_of(text, call.start(1)),
                                     "calls %s, a set of clones defined in %s; call the plain function "
                                     "in front of it" % (name, clones[name])))
    return problems, sorted(clones)


def expected(directory):
    """The lines of a fixture marked "expect-violation"."""
    lines = set()
    for path in sources([directory]):
        with open(path, encoding="utf-8", errors="replace") as f:
            lines |= {(path, number) for number, text in enumerate(f, 1) if "expect-violation" in text}
    return lines


def main(argv):
    arguments = argv[1:]
    fixture = None
    if arguments[:1] == ["--fixture"] and len(arguments) >= 2:
        fixture, arguments = arguments[1], arguments[2:]
    if not arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2

    failed = False
    if fixture is not None:
        found = {(path, line) for path, line, _ in check([fixture])[0]}
        want = expected(fixture)
        for path, line in sorted(want - found):
            print("%s:%d: fixture: this violation went unnoticed" % (path, line), file=sys.stderr)
        for path, line in sorted(found - want):
            print("%s:%d: fixture: reported, yet no violation" % (path, line), file=sys.stderr)
        failed = found != want or not want
        if not failed:
            print("clone-calls: the fixture's %d violations found, nothing else" % len(want))

    problems, clones = check(arguments)
    for path, line, message in problems:
        print("%s:%d: %s" % (path, line, message), file=sys.stderr)
    if problems:
        return 1
    if failed:
        return 1
    print("clone-calls: %d set(s) of clones, each called from its own file only: %s"
          % (len(clones), ", ".join(clones)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
