#!/usr/bin/env python3
"""Writes a copy of a program's source that records the states its own code holds.

    instrument.py SOURCE OUT --function NAME[=STATE] ... [--given VARIABLE ...] [--rename PREFIX]
                  [--clang-arg ARG ...]
    instrument.py --precompile HEADER OUT [--clang-arg ARG ...]

Each named function gets, before every statement of its body and before the closing brace of a
body that can run off its end, a call that records the function, the line and every variable in
scope with its value: parameters and locals of a plain type as they are, a struct's fields one
by one, an iterator as its position in the string or vector it walks. The state a picture draws
is recorded beside them: the cells of a pointer parameter with a count parameter, or the
variable named after "=". Each test of a loop's condition is a step too: the condition becomes a
lambda that records the step, evaluates the condition once, as before, and records what it came
to. A loop without a condition, one whose condition declares a variable, and one whose header a
macro writes have no test to record. In a function that returns a number, a bool or a char, as
declared rather than deduced, the step of a return statement holds the value returned: the
expression is passed through steps::Returning, whose value the return converts to the return
type as it would convert the expression's. A write to std::cout or std::cerr, `<<`, `.write` or
`.put` straight after the stream's name, passes the stream through steps::Writing, so that the
latest step holds what the statement writes. The calls go on the line they stand before, so
every line keeps its number, and they use nothing but what steps.hpp declares; the build adds it
with -include. Nothing else in the copy changes, so what it computes is what the program computes,
but for each --given variable of a stepped function: its initializer is passed through
steps::given, which returns what the environment's STEPS_GIVEN_<VARIABLE> holds in its place,
when it is set, so that the step view can run main's own work on other data. --rename gives
every other function of the file a prefix, at its definition and at every use, so that the copy
can be linked beside the original. Each --clang-arg is passed to the parse, after -std=c++20:
the target, sysroot and defines of the compiler that builds the copy, so that the parser takes
the branches of #if that the compiler takes; a parse given them reports only an error that
clang places in SOURCE, or whose notes lead there, never the lines of a header, which belong to
that compiler's install.

A copy that computed something else would be worse than none, so where the copy cannot be
written faithfully the script writes nothing and stops with one line that says why: a statement
of a stepped function that a macro writes (its steps would land beside the macro, not inside
what it expands to), a body without braces whose end is not its own semicolon, and a --given
variable whose declaration is not "NAME = initializer". A body without braces is given them,
with its step inside, as a body is a scope of its own whether braced or not. A local declared
without an initializer is recorded only from the statement after the first assignment to it at
the same level, since reading it before would be undefined behaviour, and an iterator only
when it is initialised from begin() or end() of a string or vector in scope, whose position it
is recorded as.

With --precompile, the script writes the parser's precompiled form of HEADER to OUT instead,
for a later parse to take with --clang-arg=-include-pch --clang-arg=OUT: a parse of a source
that includes standard headers takes a third of the time when they come precompiled.

Debian's python3-clang-14 provides the parser: the source is read as clang reads it.
"""

import argparse
import re
import sys

import clang.cindex as ci

K = ci.CursorKind
T = ci.TypeKind

PLAIN = {T.BOOL, T.CHAR_S, T.SCHAR, T.UCHAR, T.SHORT, T.USHORT, T.INT, T.UINT, T.LONG, T.ULONG,
         T.LONGLONG, T.ULONGLONG, T.FLOAT, T.DOUBLE}


def bare(type_):
    """The type without references and cv-qualifiers, as clang resolves it."""
    if type_.kind in (T.LVALUEREFERENCE, T.RVALUEREFERENCE):
        type_ = type_.get_pointee()
    return type_.get_canonical()


def is_container(type_):
    spelling = re.sub(r"^const ", "", bare(type_).spelling)
    # As libc++ spells them, for the compile service's parse with emscripten's: std::string, and
    # a namespace named after its ABI version, __1, or __2 as emscripten's.
    return re.match(r"std::(__\d+::)?(basic_string<char|string$|vector<)", spelling) is not None


class Variable:
    def __init__(self, cursor, walks=None):
        self.name = cursor.spelling
        self.type = cursor.type
        self.walks = walks  # for an iterator: the container whose begin() or end() it started at


def walked_container(declaration, scope):
    """The string or vector in scope whose begin(), end(), cbegin() or cend() initialises an
    iterator, or None."""
    containers = {v.name for v in scope if is_container(v.type)}
    tokens = [t.spelling for t in declaration.get_tokens()]
    for i in range(len(tokens) - 3):
        if tokens[i] in containers and tokens[i + 1] == "." and \
                tokens[i + 2] in ("begin", "end", "cbegin", "cend") and tokens[i + 3] == "(":
            return tokens[i]
    for i in range(len(tokens) - 4):
        if tokens[i] == "std" and tokens[i + 1] == "::" and \
                tokens[i + 2] in ("begin", "end", "cbegin", "cend") and tokens[i + 3] == "(" and \
                tokens[i + 4] in containers:
            return tokens[i + 4]
    return None


# The children of a cursor that only name a type, a template or a namespace, not an expression.
REFERENCES = (K.TYPE_REF, K.TEMPLATE_REF, K.NAMESPACE_REF)


def tokens_after_name(declaration):
    """The tokens of a declaration after the name it declares: "=" and the initializer, say."""
    tokens = [t.spelling for t in declaration.get_tokens()]
    if declaration.spelling not in tokens:
        return []
    return tokens[tokens.index(declaration.spelling) + 1:]


def initialised(declaration):
    """Whether a declaration gives its variable a value: an initializer, or a constructor that
    sets one, as a string's or a vector's does, or a struct's own initializers for its fields."""
    if is_container(declaration.type):
        return True
    type_ = bare(declaration.type)
    if type_.kind == T.RECORD:
        record = type_.get_declaration()
        members = list(record.get_children())
        if any(m.kind == K.CONSTRUCTOR for m in members):
            return True
        fields = [m for m in members if m.kind == K.FIELD_DECL]
        if fields and all(any(c.kind not in REFERENCES for c in f.get_children())
                          for f in fields):
            return True
    after = tokens_after_name(declaration)
    return bool(after) and after[0] in ("=", "{", "(")


def recorded(variable):
    """The names and expressions of the values that record one variable, or none for a type
    that no picture needs."""
    type_ = bare(variable.type)
    name = variable.name
    if type_.kind in PLAIN or is_container(variable.type):
        return [(name, name)]
    # libc++'s iterators of a string and a vector are __wrap_iter.
    if "iterator" in type_.spelling or "__wrap_iter" in type_.spelling:
        if variable.walks is not None:
            return [(name, f"{name} - {variable.walks}.begin()")]
        return []
    if type_.kind == T.RECORD:
        return [(f"{name}.{field.spelling}",) * 2
                for field in type_.get_declaration().get_children()
                if field.kind == K.FIELD_DECL and bare(field.type).kind in PLAIN]
    return []


def own_line(diagnostic, source):
    """The line in SOURCE of an error, or of the first of its notes that lies there: where a
    header's template stops at what SOURCE instantiated it with, the line that did; else the
    line that includes the header. None where none lies in SOURCE."""
    notes = sorted(diagnostic.children,
                   key=lambda note: note.spelling.startswith("in file included from"))
    for at in [diagnostic, *notes]:
        if at.location.file is not None and at.location.file.name == source:
            return at.location.line
    return None


class Instrumenter:
    def __init__(self, source, clang_args=()):
        self.source = source
        try:
            with open(source, "rb") as file:
                self.text = file.read()
        except OSError as error:
            raise SystemExit(f"instrument.py: cannot read {source}: {error.strerror}")
        index = ci.Index.create()
        self.unit = index.parse(
            source, args=["-std=c++20", "-x", "c++", *clang_args],
            options=ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD)
        errors = [d for d in self.unit.diagnostics if d.severity >= ci.Diagnostic.Error]
        if errors and not clang_args:
            raise SystemExit(f"instrument.py: {source} does not parse: {errors[0]}")
        if errors:
            lines = [(own_line(d, source), d.spelling) for d in errors]
            line, why = next((pair for pair in lines if pair[0] is not None), (None, None))
            if line is None:
                raise SystemExit(f"instrument.py: {source} does not parse: a header that it "
                                 "includes stops at an error")
            raise SystemExit(f"instrument.py: line {line}: {source} does not parse: {why}")
        # (offset, text, order): at one offset, the text of the lower order goes first: a step,
        # the start of a loop's test or of a returned value, then a name's prefix, then the start
        # of a given initializer, then a written stream's.
        self.insertions = []
        self.givens = set()
        self.found_givens = set()
        self.returns_value = False  # whether the function being stepped has its returns recorded
        # Where the file uses a macro: [start, end) offsets, and the macro's name.
        self.macros = [(c.extent.start.offset, c.extent.end.offset, c.spelling)
                       for c in self.unit.cursor.get_children()
                       if c.kind == K.MACRO_INSTANTIATION and self.own(c)]

    def macro_at(self, offset):
        """The use of a macro that the text at OFFSET comes from, or None."""
        for use in self.macros:
            if use[0] <= offset < use[1]:
                return use
        return None

    def refuse_macro(self, use, line):
        raise SystemExit(f"instrument.py: line {line}: the macro {use[2]} writes statements or "
                         "braces of a stepped function, where its steps would land beside the "
                         "macro instead of in what it stands for; write them out")

    def own(self, cursor):
        return cursor.location.file is not None and cursor.location.file.name == self.source

    def definitions(self):
        """Every function defined in the file at namespace scope, with its enclosing namespace."""
        found = []

        def visit(cursor, anonymous):
            for child in cursor.get_children():
                if not self.own(child):
                    continue
                if child.kind == K.NAMESPACE:
                    visit(child, anonymous or child.spelling == "")
                elif child.kind == K.FUNCTION_DECL and child.is_definition():
                    found.append((child, anonymous))

        visit(self.unit.cursor, False)
        return found

    @staticmethod
    def records(scope, state):
        """The calls that record every variable in scope and the state a picture draws: the
        names of a call site once, in a static array, and the values."""
        pairs = [pair for variable in scope for pair in recorded(variable)]
        calls = []
        if pairs:
            names = ", ".join(f'"{name}"' for name, _ in pairs)
            calls.append(f"static const char *const stepsNames[] = {{{names}}};")
            calls.append(f"steps::values(stepsNames, {', '.join(e for _, e in pairs)});")
        if state is not None:
            call, needs = state
            if needs in {v.name for v in scope}:
                calls.append(call)
        return calls

    def step(self, function, line, scope, state):
        calls = [f'if (steps::step("{function}", {line})) {{']
        calls += self.records(scope, state)
        calls.append("} ")
        return " ".join(calls)

    def condition(self, statement):
        """The condition of a loop, or None where there is none to record: a loop without one
        (for (;;)), one whose condition declares a variable, which has no expression to stand in
        for, and one whose header a macro writes, where the condition is not in the file."""
        children = list(statement.get_children())
        tokens = list(statement.get_tokens())
        keyword = {K.FOR_STMT: "for", K.WHILE_STMT: "while", K.DO_STMT: "do"}[statement.kind]
        if not tokens or tokens[0].spelling != keyword:
            return None
        # Between the header's semicolons in a for, between the parentheses in a while.
        around = (";", ";") if statement.kind == K.FOR_STMT else ("(", ")")
        for child in children:
            if child.kind in (K.COMPOUND_STMT, K.VAR_DECL, K.DECL_STMT):
                continue
            start, end = child.extent.start.offset, child.extent.end.offset
            before = [t for t in tokens if t.extent.end.offset <= start]
            after = [t for t in tokens if t.extent.start.offset >= end]
            # A macro may write part of the condition, but none may reach past it.
            uses = [self.macro_at(start), self.macro_at(end - 1)]
            if before and after and (before[-1].spelling, after[0].spelling) == around and \
                    all(use is None or (start <= use[0] and use[1] <= end) for use in uses):
                return child
        return None

    def test(self, function, statement, scope, state):
        """Makes each test of a loop's condition a step of its own, with the condition's text and
        its outcome: the condition is evaluated as before, once, after the step is recorded."""
        condition = self.condition(statement)
        if condition is None:
            return
        start, end = condition.extent.start, condition.extent.end
        text = " ".join(self.text[start.offset:end.offset].decode().split())
        literal = text.replace("\\", "\\\\").replace('"', '\\"')
        records = " ".join(self.records(scope, state))
        self.insertions.append((start.offset, "[&]() -> bool { const long long stepsTest = "
                                f'steps::test("{function}", {start.line}, "{literal}"); '
                                f"if (stepsTest >= 0) {{ {records} }} "
                                "return steps::tested(stepsTest, static_cast<bool>(", 0))
        self.insertions.append((end.offset, ")); }()", 0))

    def within_macros(self, start, end):
        """Whether no use of a macro reaches into [start, end) from outside it."""
        uses = [self.macro_at(start), self.macro_at(end - 1)]
        return all(use is None or (start <= use[0] and use[1] <= end) for use in uses)

    def returned(self, statement):
        """Passes the value that a return statement returns through steps::Returning, which
        records it on the statement's step; a braced list, which no expression stands for, and a
        value that a macro reaches past are left as they are."""
        children = list(statement.get_children())
        tokens = list(statement.get_tokens())
        if not self.returns_value or len(children) != 1 or len(tokens) < 2 or \
                tokens[0].spelling != "return" or tokens[1].spelling == "{":
            return
        value = children[0]
        start, end = value.extent.start.offset, value.extent.end.offset
        if (start, end) != (tokens[1].extent.start.offset, tokens[-1].extent.end.offset) or \
                not self.within_macros(start, end):
            return
        self.insertions.append((start, "steps::Returning().of(", 0))
        self.insertions.append((end, ")", 0))

    def writes(self, body):
        """Passes std::cout and std::cerr through steps::Writing where a write starts at them."""
        streams = {"cout": 1, "cerr": 2}

        def in_std(declaration):
            parents = []
            parent = declaration.semantic_parent
            while parent is not None and parent.kind != K.TRANSLATION_UNIT:
                parents.append(parent)
                parent = parent.semantic_parent
            return bool(parents) and parents[-1].kind == K.NAMESPACE and \
                parents[-1].spelling == "std"

        def visit(cursor):
            for child in cursor.get_children():
                referenced = child.referenced if child.kind == K.DECL_REF_EXPR else None
                if referenced is not None and child.spelling in streams and \
                        referenced.kind == K.VAR_DECL and in_std(referenced):
                    start, end = child.extent.start.offset, child.extent.end.offset
                    after = self.text[end:end + 80].decode(errors="replace")
                    if self.macro_at(start) is None and self.macro_at(end - 1) is None and \
                            re.match(r"\s*(<<(?!=)|\.\s*(write|put)\b)", after):
                        self.insertions.append((start, f"steps::Writing({streams[child.spelling]})"
                                                       ".on(", 3))
                        self.insertions.append((end, ")", 3))
                visit(child)

        visit(body)

    def given(self, declaration):
        """Passes the initializer of a variable that the step view may give through steps::given."""
        after = tokens_after_name(declaration)
        children = [c for c in declaration.get_children() if c.kind not in REFERENCES]
        if len(after) < 2 or after[0] != "=" or after[1] == "{" or not children:
            raise SystemExit(f"instrument.py: line {declaration.extent.start.line}: --given "
                             f"{declaration.spelling} needs its declaration as "
                             f"{declaration.spelling} = initializer")
        initializer = children[-1]
        self.insertions.append(
            (initializer.extent.start.offset, f'steps::given("{declaration.spelling}", ', 2))
        self.insertions.append((initializer.extent.end.offset, ")", 0))
        self.found_givens.add(declaration.spelling)

    def body(self, function, compound, scope, state, ends_function=False):
        scope = list(scope)
        # A step goes before each statement. That is faithful where a statement merely starts
        # with a macro (errno = 0;), not where a macro writes a brace of the body, or more than
        # one statement, or where the step would land inside a macro's use.
        for brace in (compound.extent.start, compound.extent.end):
            use = self.macro_at(brace.offset - (brace == compound.extent.end))
            if use is not None:
                self.refuse_macro(use, brace.line)
        children = list(compound.get_children())
        unset = {}  # declared without a value, by name: recorded once assigned
        previous_use = None
        for child in children:
            line = child.extent.start.line
            use = self.macro_at(child.extent.start.offset)
            if use is not None and (use[0] < child.extent.start.offset or use == previous_use):
                self.refuse_macro(use, line)
            previous_use = use
            self.insertions.append(
                (child.extent.start.offset, self.step(function, line, scope, state), 0))
            self.inner(function, child, scope, state)
            if child.kind == K.RETURN_STMT:
                self.returned(child)
            if child.kind == K.DECL_STMT:
                declared = [v for v in child.get_children() if v.kind == K.VAR_DECL]
                for declaration in declared:
                    if declaration.spelling in self.givens:
                        self.given(declaration)
                    if not initialised(declaration):
                        unset[declaration.spelling] = declaration
                        continue
                    scope.append(Variable(declaration, walked_container(declaration, scope)))
            else:
                tokens = [t.spelling for t in child.get_tokens()][:2]
                if len(tokens) == 2 and tokens[0] in unset and tokens[1] == "=":
                    declaration = unset.pop(tokens[0])
                    scope.append(Variable(declaration, walked_container(child, scope)))
        runs_off = not children or children[-1].kind != K.RETURN_STMT
        if ends_function and runs_off:
            end = compound.extent.end
            self.insertions.append(
                (end.offset - 1, self.step(function, end.line, scope, state), 0))

    def branches(self, statement):
        """The statements that an if or a loop runs: a loop's body, an if's then and else."""
        children = list(statement.get_children())
        if not children:
            return []
        if statement.kind == K.DO_STMT:
            return children[:1]
        if statement.kind != K.IF_STMT or len(children) < 2:
            return children[-1:]
        then, last = children[-2], children[-1]
        has_else = any(t.spelling == "else" and then.extent.end.offset <= t.extent.start.offset
                       < last.extent.start.offset for t in statement.get_tokens())
        return [then, last] if has_else else [last]

    def statement_end(self, statement):
        """The offset just past STATEMENT and its semicolon, which clang leaves out of the extent
        of an expression, a return and a loop or if that ends in one; None where other text
        stands between them."""
        end = statement.extent.end.offset
        if self.text[end - 1:end] in (b";", b"}"):
            return end
        at = end
        while self.text[at:at + 1] in (b" ", b"\t", b"\r", b"\n"):
            at += 1
        return at + 1 if self.text[at:at + 1] == b";" else None

    def unbraced(self, function, statement, scope, state):
        """A body without braces gets them, with its step inside: the braces make no difference
        to what it does, as a body is a scope of its own in any case."""
        start, end = statement.extent.start.offset, self.statement_end(statement)
        if end is None:
            raise SystemExit(f"instrument.py: line {statement.extent.start.line}: the step view "
                             "cannot tell where this body without braces ends; put braces "
                             "around it")
        # As in a braced body, the statement may start with a macro, but no macro may reach into
        # it from before or write its end.
        use = self.macro_at(start)
        if use is not None and use[0] < start:
            self.refuse_macro(use, statement.extent.start.line)
        if self.macro_at(end - 1) is not None:
            self.refuse_macro(self.macro_at(end - 1), statement.extent.start.line)
        self.insertions.append(
            (start, "{ " + self.step(function, statement.extent.start.line, scope, state), 0))
        self.inner(function, statement, scope, state)
        if statement.kind == K.RETURN_STMT:
            self.returned(statement)
        self.insertions.append((end, " }", 4))

    def inner(self, function, statement, scope, state):
        """The bodies nested in a statement, with the variables its header declares, and the
        tests of a loop's condition; a body without braces is given them."""
        scope = list(scope)
        header = [c for c in statement.get_children()
                  if c.kind == K.DECL_STMT and statement.kind == K.FOR_STMT]
        for child in header:
            scope += [Variable(v, walked_container(v, scope)) for v in child.get_children()
                      if v.kind == K.VAR_DECL and initialised(v)]
        if statement.kind in (K.FOR_STMT, K.WHILE_STMT, K.DO_STMT):
            self.test(function, statement, scope, state)
        branched = (K.FOR_STMT, K.WHILE_STMT, K.DO_STMT, K.CXX_FOR_RANGE_STMT, K.IF_STMT)
        branches = self.branches(statement) if statement.kind in branched else []
        for child in statement.get_children():
            if child in header:
                continue
            if child.kind == K.VAR_DECL and statement.kind == K.CXX_FOR_RANGE_STMT:
                scope.append(Variable(child))
            elif child.kind == K.COMPOUND_STMT:
                self.body(function, child, scope, state)
            elif child in branches and not (statement.kind == K.IF_STMT and
                                            child.kind == K.IF_STMT and child == branches[-1]
                                            and len(branches) == 2):
                self.unbraced(function, child, scope, state)
            elif child.kind in branched:
                # An else if, which a braced program writes without braces too.
                self.inner(function, child, scope, state)

    def function(self, cursor, state_name):
        params = [c for c in cursor.get_children() if c.kind == K.PARM_DECL]
        scope = []
        state = None
        arrays = [p for p in params if bare(p.type).kind in (T.POINTER, T.INCOMPLETEARRAY)]
        counts = [p for p in params if p.spelling == "count"]
        for param in params:
            if param not in arrays:
                scope.append(Variable(param))
        if state_name:
            state = (f"steps::state({state_name});", state_name)
        elif arrays and counts:
            values, count = arrays[0].spelling, counts[0].spelling
            state = (f"steps::cells({values}, {count});", count)
        body = [c for c in cursor.get_children() if c.kind == K.COMPOUND_STMT][0]
        # A deduced return type would be deduced as steps::Returned itself.
        result = cursor.result_type
        self.returns_value = result.kind != T.AUTO and result.get_canonical().kind in PLAIN
        self.body(cursor.spelling, body, scope, state, ends_function=True)
        self.writes(body)

    def rename(self, prefix):
        """Gives every function defined here, but main and those in an anonymous namespace, a
        prefix, at its name and at every reference to it."""
        targets = {}
        for cursor, anonymous in self.definitions():
            if cursor.spelling != "main" and not anonymous:
                targets[cursor.spelling] = cursor
        def visit(cursor):
            for child in cursor.get_children():
                if not self.own(child):
                    continue
                named = None
                if child.kind == K.FUNCTION_DECL and child.spelling in targets:
                    named = child
                elif child.kind in (K.DECL_REF_EXPR, K.OVERLOADED_DECL_REF) and \
                        child.referenced is not None and child.spelling in targets and \
                        child.referenced.kind == K.FUNCTION_DECL and \
                        self.own(child.referenced):
                    named = child
                if named is not None:
                    self.insertions.append((named.location.offset, prefix, 1))
                visit(child)
        visit(self.unit.cursor)

    def write(self, out):
        text = self.text
        for offset, insertion, _ in sorted(self.insertions, key=lambda i: (i[0], i[2]),
                                           reverse=True):
            text = text[:offset] + insertion.encode() + text[offset:]
        with open(out, "wb") as file:
            file.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("out")
    parser.add_argument("--function", action="append", default=[])
    parser.add_argument("--precompile", action="store_true")
    parser.add_argument("--rename")
    parser.add_argument("--given", action="append", default=[])
    parser.add_argument("--clang-arg", action="append", default=[])
    args = parser.parse_args()
    if args.precompile:
        # Without the header's timestamp, which a copy of it made later does not share.
        unit = ci.Index.create().parse(
            args.source, args=["-std=c++20", "-x", "c++-header", "-Xclang", "-fno-pch-timestamp",
                               *args.clang_arg],
            options=ci.TranslationUnit.PARSE_INCOMPLETE |
            ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD)
        errors = [d for d in unit.diagnostics if d.severity >= ci.Diagnostic.Error]
        if errors:
            raise SystemExit(f"instrument.py: {args.source} does not parse: {errors[0]}")
        unit.save(args.out)
        return 0
    if not args.function:
        parser.error("the argument --function is required")
    instrumenter = Instrumenter(args.source, args.clang_arg)
    instrumenter.givens = set(args.given)
    wanted = dict((f.split("=") + [None])[:2] for f in args.function)
    found = set()
    for cursor, _ in instrumenter.definitions():
        if cursor.spelling in wanted:
            instrumenter.function(cursor, wanted[cursor.spelling])
            found.add(cursor.spelling)
    missing = (set(wanted) - found) | (instrumenter.givens - instrumenter.found_givens)
    if missing:
        raise SystemExit(f"instrument.py: {args.source} defines no {', '.join(sorted(missing))}")
    if args.rename:
        instrumenter.rename(args.rename)
    instrumenter.write(args.out)


if __name__ == "__main__":
    sys.exit(main())
