"""Names every function of the program longer than 60 lines, and fails when there is one.

    function-lengths.py [SOURCE_DIR]

Reads the C++ files that git tracks outside tests/ (outside a git work tree, an unpacked source
archive, every one but the builds'). A function's length runs from the line of its body's opening
brace to the line of its closing one; a lambda counts in the function it is written in, a lambda
given to a name outside any function as a function of its own. Prints one line for each function
over the limit, FILE:LINE: NAME is N lines (over 60), and exits 1 when it printed any; exits 2
when a file's braces do not pair up, as they would not in code this reading cannot follow.
Python's standard library only, so that it runs wherever the tree builds.
"""
import os
import re
import subprocess
import sys

LIMIT = 60

# Words after a parameter list that leave the braces after them a function's body.
QUALIFIERS = {"const", "volatile", "noexcept", "override", "final", "mutable", "&", "&&", "try"}
# Words that take parentheses of their own without being a function's name.
NOT_NAMES = {"noexcept", "throw", "decltype", "alignas", "sizeof", "alignof", "__attribute__"}
CLASS_WORDS = {"class", "struct", "union"}
TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\d[\w.']*|\"\"|''|\S")
RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(')
NUMBER_SO_FAR = re.compile(r"\b\d[\w']*$")
INDENT = re.compile(r"[ \t]*")


class SourceError(Exception):
    pass


def blank(text):
    """The text with all but its line breaks made spaces, so that lines keep their numbers."""
    return re.sub(r"[^\n]", " ", text)


def preprocessor_end(source, start):
    """Where the directive starting at `start` ends: its line, with the lines it continues on."""
    end = start
    while True:
        end = source.find("\n", end)
        if end < 0:
            return len(source)
        if source[end - 1] != "\\":
            return end
        end += 1


def literal_end(source, start):
    """Where the string or character literal opening at `start` ends, its closing quote included."""
    quote = source[start]
    at = start + 1
    while at < len(source) and source[at] != quote and source[at] != "\n":
        at += 2 if source[at] == "\\" else 1
    return at + 1


def is_digit_separator(source, at):
    """A quote inside a number, as in 1'000'000, opens no character literal; after u8 it opens one."""
    return NUMBER_SO_FAR.search(source, max(0, at - 64), at) is not None


def raw_string_at(source, at):
    """The opening of a raw string literal, R"x( ... )x", that starts at `at`; None when none does."""
    if at > 0 and (source[at - 1].isalnum() or source[at - 1] == "_"):
        return None
    return RAW_STRING.match(source, at)


def code_only(source):
    """The source with its comments, literals and preprocessor lines blanked out: braces left are code's."""
    out = []
    at = 0
    line_start = True
    while at < len(source):
        char = source[at]
        if line_start:
            if source.startswith("#", INDENT.match(source, at).end()):
                end = preprocessor_end(source, at)
                out.append(blank(source[at:end]))
                at = end
                continue
            line_start = False
        if char == "\n":
            out.append(char)
            at += 1
            line_start = True
        elif source.startswith("//", at):
            end = source.find("\n", at)
            end = len(source) if end < 0 else end
            out.append(blank(source[at:end]))
            at = end
        elif source.startswith("/*", at):
            end = source.find("*/", at + 2)
            end = len(source) if end < 0 else end + 2
            out.append(blank(source[at:end]))
            at = end
        elif raw := raw_string_at(source, at):
            closing = ")" + raw.group(1) + '"'
            end = source.find(closing, raw.end())
            if end < 0:
                raise SourceError("a raw string that does not end")
            end += len(closing)
            out.append('""' + blank(source[at + 2 : end]))
            at = end
        elif char == '"' or (char == "'" and not is_digit_separator(source, at)):
            end = literal_end(source, at)
            out.append(char * 2 + blank(source[at + 2 : end]))
            at = end
        else:
            out.append(char)
            at += 1
    return "".join(out)


def tokens_of(code):
    """The code's tokens, each with the number of its line."""
    line = 1
    last = 0
    for match in TOKEN.finditer(code):
        line += code.count("\n", last, match.start())
        last = match.start()
        yield match.group(), line


def merge_operators(words):
    """operator() and operator== as one word each, so that their parentheses are not a parameter list."""
    merged = []
    at = 0
    while at < len(words):
        if words[at] != "operator":
            merged.append(words[at])
            at += 1
            continue
        name = "operator"
        at += 1
        if words[at : at + 2] == ["(", ")"]:
            name += "()"
            at += 2
        else:
            while at < len(words) and words[at] != "(":
                name += words[at]
                at += 1
        merged.append(name)
    return merged


def without_templates(words):
    """The head without its `template <...>` parameter lists, whose `class` declares no class."""
    kept = []
    at = 0
    while at < len(words):
        if words[at] == "template" and words[at + 1 : at + 2] == ["<"]:
            depth = 0
            at += 1
            while at < len(words):
                depth += {"<": 1, ">": -1}.get(words[at], 0)
                at += 1
                if depth == 0:
                    break
            continue
        kept.append(words[at])
        at += 1
    return kept


def top_level(words):
    """Each word of the head with its depth in parentheses, 0 outside them."""
    depth = 0
    for at, word in enumerate(words):
        if word == ")":
            depth -= 1
        yield at, word, depth
        if word == "(":
            depth += 1


def top_level_groups(words):
    """The (start, end) of each parenthesised group of the head that no other encloses."""
    groups = []
    for at, word, depth in top_level(words):
        if word == "(" and depth == 0:
            start = at
        elif word == ")" and depth == 0:
            groups.append((start, at))
    return groups


def first_outside(words, wanted):
    """Where the first of `wanted` is outside parentheses; None when it is not."""
    return next((at for at, word, depth in top_level(words) if depth == 0 and word in wanted), None)


def is_container(words):
    """A namespace's, a class's or an extern "C" block's braces: what is inside holds functions."""
    if "namespace" in words[:3] or words == ["extern", '""']:
        return True
    for at, word in enumerate(words):
        if word in ("(", "=", "enum"):
            return False
        if word in CLASS_WORDS:
            # `struct Point* make() {`: the word only names the type a function returns.
            rest = words[at:]
            return "(" not in rest or (":" in rest and rest.index(":") < rest.index("("))
    return False


def parameter_list(words):
    """The (start, end) of the function's parameter list in the head; None when it has none. It is
    the last group before an initialiser list or a trailing return type that follows a name."""
    cut = first_outside(words, (":", "->"))
    for start, end in reversed(top_level_groups(words[:cut])):
        before = words[start - 1] if start > 0 else ""
        if before not in NOT_NAMES and re.match(r"[A-Za-z_]", before):
            return start, end
    return None


def name_before(words, at):
    """The qualified name that ends just before `at`: Class::member, ~Class, operator==."""
    parts = []
    at -= 1
    while at >= 0:
        word = words[at]
        if word == ">" and parts and parts[0] == "::":
            depth = 0
            while at >= 0:
                depth += {">": 1, "<": -1}.get(words[at], 0)
                parts.insert(0, words[at])
                at -= 1
                if depth == 0:
                    break
            continue
        if not (re.match(r"[A-Za-z_]", word) or word in ("::", "~")):
            break
        if parts and parts[0] not in ("::", "~", "<") and word not in ("::", "~"):
            break
        parts.insert(0, word)
        at -= 1
    return "".join(parts)


def is_lambda(words, equals):
    """`const auto less = [](int a, int b) {`: a lambda given to a name."""
    after = words[equals + 1 :]
    return after[:1] == ["["] and (after[-1] in (")", "]") or after[-1] in QUALIFIERS or "->" in after)


def head_kind(words):
    """What the braces after the head open: 'function', 'inHead' (a member's value in a constructor's
    initialiser list, after which the head goes on), or 'other' (a variable's value, an enum's values)."""
    equals = first_outside(words, ("=",))
    if equals is not None:
        return "function" if is_lambda(words, equals) else "other"
    found = parameter_list(words)
    if found is None:
        return "other"
    tail = words[found[1] + 1 :]
    colon = first_outside(words, (":",))
    if colon is not None and colon > found[1]:
        # `: member{value}` opens a brace that is not the body.
        last = words[-1]
        return "inHead" if re.match(r"[A-Za-z_]\w*$", last) or last == ">" else "function"
    if not tail or tail[-1] in QUALIFIERS or tail[-1] == ")" or "->" in tail:
        return "function"
    return "other"


def function_name(words):
    equals = first_outside(words, ("=",))
    if equals is not None:
        return words[equals - 1] + " (lambda)"
    return name_before(words, parameter_list(words)[0]) or "(unnamed)"


def functions_of(source):
    """(line, name, length) of each function in the source, and of its lambdas given to names."""
    tokens = list(tokens_of(code_only(source)))
    found = []

    def group_end(at):
        depth = 0
        for end in range(at, len(tokens)):
            depth += {"{": 1, "}": -1}.get(tokens[end][0], 0)
            if depth == 0:
                return end
        raise SourceError("a brace on line %d that does not close" % tokens[at][1])

    containers = 0
    head = []
    at = 0
    while at < len(tokens):
        word, line = tokens[at]
        if word == ";":
            head = []
        elif word == "}":
            if containers == 0:
                raise SourceError("a brace on line %d that closes nothing" % line)
            containers -= 1
            head = []
        elif word == ":" and len(head) == 1 and head[0][0] in ("public", "protected", "private"):
            head = []
        elif word != "{":
            head.append((word, line))
        else:
            words = merge_operators(without_templates([w for w, _ in head]))
            if words.count("(") > words.count(")"):
                kind = "inHead"  # a braced value among arguments: `: member(f(x, {}))`
            elif not words:
                kind = "other"
            else:
                kind = "container" if is_container(words) else head_kind(words)
            if kind == "container":
                containers += 1
                head = []
            elif kind == "function":
                end = group_end(at)
                # A function-try-block's handlers are the function's too.
                while end + 1 < len(tokens) and tokens[end + 1][0] == "catch":
                    end = group_end(next(k for k in range(end + 1, len(tokens)) if tokens[k][0] == "{"))
                found.append((line, function_name(words), tokens[end][1] - line + 1))
                at = end
                head = []
            else:
                # What follows belongs to the same head, up to its `;`.
                at = group_end(at)
                head.append(("{}", line))
        at += 1
    if containers != 0:
        raise SourceError("%d braces that do not close" % containers)
    return found


def sources(folder):
    """The program's C++ files, as git tracks them; outside a work tree, every one but the builds'."""
    try:
        inside = subprocess.run(["git", "-C", folder, "rev-parse", "--is-inside-work-tree"], capture_output=True)
    except FileNotFoundError:
        inside = None
    if inside is not None and inside.returncode == 0:
        listed = subprocess.run(["git", "-C", folder, "ls-files", "*.cpp", "*.h"], capture_output=True, check=True)
        files = listed.stdout.decode().split("\n")
    else:
        files = []
        for root, dirs, names in os.walk(folder):
            dirs[:] = sorted(d for d in dirs if not d.startswith("build") and not d.startswith("."))
            files += [os.path.relpath(os.path.join(root, n), folder) for n in names if n.endswith((".cpp", ".h"))]
    return sorted(f for f in files if f and not f.startswith("tests/"))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    files = sources(folder)
    if not files:
        print("found no C++ file that git tracks")
        return 2
    status = 0
    for file in files:
        with open(os.path.join(folder, file), encoding="utf-8", errors="replace") as text:
            source = text.read()
        try:
            functions = functions_of(source)
        except SourceError as error:
            print("%s: cannot be followed: %s" % (file, error))
            status = 2
            continue
        for line, name, length in functions:
            if length > LIMIT:
                print("%s:%d: %s is %d lines (over %d)" % (file, line, name, length, LIMIT))
                status = max(status, 1)
    return status


if __name__ == "__main__":
    sys.exit(main())
