#!/usr/bin/python3
"""The lock and thread rules, read from clang's AST of every unit of
compile_commands.json (libclang, Debian's python3-clang-14).

locks    Every lock is a platform::Mutex taken through MutexLock: the
         standard mutexes and lock types (std::mutex, shared_mutex,
         recursive_mutex, the timed ones, lock_guard, unique_lock,
         shared_lock, scoped_lock) and pthread's appear only in
         platform/locking.
callout  No lock is held while calling out: while a MutexLock (or a
         Mutex taken by hand, or a REQUIRES() function's lock) is held,
         no std::function, function pointer, callable parameter or listener
         (ListenerList, ListenerTable, ListenerSlot, NotificationCenter::post)
         is called.
detach   No thread is detached (std::thread::detach, pthread_detach).
threads  A function whose declaration carries a thread marker
         (MAIN_THREAD_ONLY, NOT_ON_MAIN_THREAD, SEQUENCE_ONLY from
         platform/dispatch/ThreadRestriction.h) opens its code, wherever it
         is defined, with the check: CHECK_ON_MAIN_THREAD(),
         CHECK_OFF_MAIN_THREAD() or CHECK_ON_SEQUENCE(...).

Usage: check-code.py -p <build dir> [--rules locks,callout,detach,threads]
       [--jobs N] [files...]   (files: only the units of these sources)
"""
import argparse
import json
import multiprocessing
import os
import shlex
import subprocess
import sys

import clang.cindex as ci

K = ci.CursorKind
ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), '..'))
STD_LOCKS = {'mutex', 'shared_mutex', 'recursive_mutex', 'timed_mutex', 'recursive_timed_mutex',
             'shared_timed_mutex', 'lock_guard', 'unique_lock', 'shared_lock', 'scoped_lock'}
PTHREAD_LOCKS = {'pthread_mutex_t', 'pthread_rwlock_t', 'pthread_spinlock_t'}
MARKERS = {'tessaly.main_thread_only': ('checkOnMainThread', 'CHECK_ON_MAIN_THREAD()'),
           'tessaly.not_on_main_thread': ('checkOffMainThread', 'CHECK_OFF_MAIN_THREAD()'),
           'tessaly.sequence_only': ('check', 'CHECK_ON_SEQUENCE(...)')}
LISTENER_CLASSES = {'ListenerList', 'ListenerTable', 'ListenerSlot', 'NotificationCenter'}
LISTENER_CALLS = {'notify', 'notifyKeys', 'notifyAll', 'call', 'post'}
FUNCTIONS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.FUNCTION_TEMPLATE,
             K.CONVERSION_FUNCTION}


def namespaces(cursor):
    """The enclosing namespaces, outermost first, inline ones left out."""
    names = []
    c = cursor.semantic_parent
    while c is not None and c.kind != K.TRANSLATION_UNIT:
        if c.kind == K.NAMESPACE and not (c.spelling.startswith('__') or c.spelling == ''):
            names.append(c.spelling)
        c = c.semantic_parent
    return list(reversed(names))


def parent_class(cursor):
    c = cursor.semantic_parent
    return c.spelling if c is not None and c.kind in (K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE) else None


def is_std(cursor):
    ns = namespaces(cursor)
    return bool(ns) and ns[0] == 'std'


class Unit:
    def __init__(self, rules, findings, marked):
        self.rules = rules
        self.findings = findings
        self.marked = marked

    def report(self, cursor, rule, text):
        loc = cursor.location
        path = os.path.relpath(os.path.realpath(loc.file.name), ROOT)
        self.findings.add((path, loc.line, rule, text))

    # locks
    def lock_type(self, cursor, path):
        if not path.startswith('platform/locking/'):
            ref = cursor.referenced
            if ref is None:
                return
            if ref.spelling in STD_LOCKS and is_std(ref):
                self.report(cursor, 'locks', f'std::{ref.spelling} outside platform/locking: '
                            'use platform::Mutex and MutexLock')
            elif ref.spelling in PTHREAD_LOCKS and not namespaces(ref):
                self.report(cursor, 'locks', f'{ref.spelling} outside platform/locking: '
                            'use platform::Mutex and MutexLock')

    # detach
    def detach(self, call):
        ref = call.referenced
        if ref is None:
            return
        if ref.spelling == 'detach' and parent_class(ref) in ('thread', 'jthread') and is_std(ref):
            self.report(call, 'detach', 'a detached thread: a thread is joined by whoever starts it')
        elif ref.spelling == 'pthread_detach':
            self.report(call, 'detach', 'a detached thread: a thread is joined by whoever starts it')

    # callout
    def callout_name(self, call):
        """What a call calls out to, or None."""
        ref = call.referenced
        if ref is None:
            children = list(call.get_children())
            if children and children[0].type.get_canonical().kind == ci.TypeKind.POINTER:
                return 'a function pointer'
            return None
        if ref.spelling == 'operator()' and parent_class(ref) in ('function', 'move_only_function') \
                and is_std(ref):
            return 'a std::function'
        if ref.spelling in LISTENER_CALLS and parent_class(ref) in LISTENER_CLASSES \
                and namespaces(ref) == ['platform']:
            return f'{parent_class(ref)}::{ref.spelling}'
        # A call that names a variable, not a function: a function pointer,
        # or a callable of a template's parameter type.
        if ref.kind in (K.VAR_DECL, K.PARM_DECL, K.FIELD_DECL):
            if ref.kind == K.VAR_DECL and self.holds_lambda(ref):
                return None  # a helper of the function itself
            kind = ref.type.get_canonical().kind
            return 'a function pointer' if kind == ci.TypeKind.POINTER else f'the callable {ref.spelling}'
        return None

    @staticmethod
    def holds_lambda(var):
        init = list(var.get_children())
        while init and init[-1].kind in (K.UNEXPOSED_EXPR, K.CALL_EXPR):
            init = list(init[-1].get_children())
        return bool(init) and init[-1].kind == K.LAMBDA_EXPR

    def function_holds_lock(self, fn):
        """A REQUIRES() function runs with its lock held."""
        for c in [fn, fn.canonical]:
            for t in c.get_tokens():
                if t.spelling == '{':
                    break
                if t.spelling in ('REQUIRES', 'REQUIRES_SHARED'):
                    return True
        return False

    def walk_body(self, node, held):
        """Walks statements in order; held maps a lock's name to whether it
        is held now. Returns nothing; reports calls out under a held lock."""
        kind = node.kind
        if kind == K.LAMBDA_EXPR:
            body = [c for c in node.get_children() if c.kind == K.COMPOUND_STMT]
            for b in body:
                self.walk_body(b, {})
            return
        if kind == K.COMPOUND_STMT:
            outer = dict(held)
            for child in node.get_children():
                self.walk_body(child, held)
            for name in list(held):
                if name in outer:
                    outer[name] = held[name]
            held.clear()
            held.update(outer)
            return
        if kind == K.VAR_DECL and node.type.get_canonical().spelling == 'platform::MutexLock':
            for child in node.get_children():
                self.walk_body(child, held)
            held[node.spelling] = True
            return
        if kind == K.CALL_EXPR:
            for child in node.get_children():
                self.walk_body(child, held)
            ref = node.referenced
            if ref is not None and ref.spelling in ('lock', 'unlock') and \
                    parent_class(ref) in ('MutexLock', 'Mutex') and namespaces(ref) == ['platform']:
                target = next(node.get_children(), None)
                name = self.object_name(target)
                if parent_class(ref) == 'Mutex':
                    name = 'mutex ' + name
                held[name] = ref.spelling == 'lock'
                return
            if any(held.values()):
                what = self.callout_name(node)
                if what is not None:
                    locks = ', '.join(n for n, h in held.items() if h)
                    self.report(node, 'callout', f'{what} called while {locks} is held: '
                                'a lock is never held while calling out')
            return
        for child in node.get_children():
            self.walk_body(child, held)

    @staticmethod
    def object_name(expr):
        if expr is None:
            return '?'
        tokens = [t.spelling for t in expr.get_tokens()]
        text = ''.join(tokens)
        for suffix in ('.unlock', '.lock', '->unlock', '->lock'):
            if text.endswith(suffix):
                return text[: -len(suffix)]
        return text

    # threads
    @staticmethod
    def marker(fn):
        for c in (fn, fn.canonical):
            for child in c.get_children():
                if child.kind == K.ANNOTATE_ATTR and child.spelling in MARKERS:
                    return child.spelling
        return None

    def opens_with_check(self, body, marker):
        want, _ = MARKERS[marker]
        first = next(body.get_children(), None)
        while first is not None and first.kind in (K.UNEXPOSED_EXPR, K.PAREN_EXPR, K.CSTYLE_CAST_EXPR):
            first = next(first.get_children(), None)
        if first is None or first.kind != K.CALL_EXPR or first.referenced is None:
            return False
        ref = first.referenced
        if ref.spelling != want:
            return False
        if marker == 'tessaly.sequence_only':
            return parent_class(ref) == 'SequenceChecker'
        return namespaces(ref) == ['platform', 'detail']

    def function(self, fn):
        body = next((c for c in fn.get_children() if c.kind == K.COMPOUND_STMT), None)
        if body is None:
            return
        if 'threads' in self.rules:
            marker = self.marker(fn)
            if marker is not None:
                self.marked.add((fn.location.file.name, fn.location.line))
            if marker is not None and not self.opens_with_check(body, marker):
                self.report(fn, 'threads', f'{fn.semantic_parent.spelling}::{fn.spelling} is marked '
                            f'{marker} and its code does not open with {MARKERS[marker][1]}: '
                            'a restricted entry checks its thread first')
        if 'callout' in self.rules:
            self.walk_body(body, {'the lock its REQUIRES() names': True} if self.function_holds_lock(fn) else {})

    def visit(self, node, path):
        """Every node of a project file: references (locks), calls
        (detach), function definitions (threads, callout)."""
        for c in node.walk_preorder():
            kind = c.kind
            if kind in (K.TYPE_REF, K.TEMPLATE_REF) and 'locks' in self.rules:
                self.lock_type(c, path)
            elif kind == K.CALL_EXPR and 'detach' in self.rules:
                self.detach(c)
            elif kind in FUNCTIONS and c.is_definition():
                self.function(c)


def project_path(cursor):
    f = cursor.location.file
    if f is None:
        return None
    path = os.path.realpath(f.name)
    if not path.startswith(ROOT + '/'):
        return None
    rel = os.path.relpath(path, ROOT)
    if rel.startswith('build'):
        return None
    return rel


_seen_headers = set()
_index = None


def check_unit(job):
    """Parses one unit and returns (findings, marked entries, errors)."""
    global _index
    source, args, rules = job
    if _index is None:
        _index = ci.Index.create()
    try:
        tu = _index.parse(source, args=args, options=0)
    except ci.TranslationUnitLoadError as e:
        return set(), set(), [f'{source}: {e}']
    errors = [f'{d.location.file}:{d.location.line}: {d.spelling}' for d in tu.diagnostics
              if d.severity >= ci.Diagnostic.Error]
    findings, marked = set(), set()
    unit = Unit(rules, findings, marked)
    done_here = set()
    for top in tu.cursor.get_children():
        path = project_path(top)
        if path is None:
            continue
        if path.endswith(('.h', '.hpp')) and path in _seen_headers:
            continue
        done_here.add(path)
        unit.visit(top, path)
    _seen_headers.update(p for p in done_here if p.endswith(('.h', '.hpp')))
    return findings, marked, errors


# The third-party headers most units parse, precompiled once: the units are
# parsed with the flags that shape their AST (the language, include paths,
# macros) and none of code generation, so one precompiled header serves all.
PCH_HEADERS = ['algorithm', 'any', 'chrono', 'condition_variable', 'filesystem', 'functional', 'map',
               'memory', 'mutex', 'optional', 'sstream', 'string', 'thread', 'unordered_map', 'variant',
               'vector', 'nlohmann/json.hpp', 'gtest/gtest.h', 'gmock/gmock.h']
BASE_ARGS = ['-x', 'c++', '-std=c++20', '-Wno-everything']


def unit_args(entry, pch):
    argv = list(entry['arguments']) if 'arguments' in entry else shlex.split(entry['command'])
    out = list(BASE_ARGS)
    i = 1
    while i < len(argv):
        a = argv[i]
        if a in ('-I', '-isystem', '-D', '-U', '-iquote') and i + 1 < len(argv):
            out += [a, argv[i + 1]]
            i += 2
            continue
        if a.startswith(('-I', '-D', '-U', '-isystem', '-iquote', '-std=')):
            out.append(a)
        i += 1
    if pch:
        out += ['-include-pch', pch]
    out.append('-working-directory=' + entry.get('directory', '.'))
    return out


def build_pch(build):
    header = os.path.join(os.path.abspath(build), 'check-code-pch.h')
    pch = os.path.abspath(header + '.pch')
    text = ''.join(f'#include <{h}>\n' for h in PCH_HEADERS)
    if os.path.exists(pch) and os.path.exists(header) and open(header).read() == text:
        return pch
    with open(header, 'w') as f:
        f.write(text)
    done = subprocess.run(['clang++-14'] + BASE_ARGS[2:] + ['-x', 'c++-header', header, '-o', pch])
    if done.returncode != 0:
        return None
    return pch


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('-p', dest='build', required=True)
    parser.add_argument('--rules', default='locks,callout,detach,threads')
    parser.add_argument('--jobs', type=int, default=int(os.environ.get('JOBS', os.cpu_count() or 2)))
    parser.add_argument('files', nargs='*')
    opts = parser.parse_args()
    rules = set(opts.rules.split(','))
    with open(os.path.join(opts.build, 'compile_commands.json')) as f:
        entries = json.load(f)
    wanted = {os.path.realpath(p) for p in opts.files}
    pch = build_pch(opts.build)
    jobs = []
    seen = set()
    for e in entries:
        source = os.path.realpath(os.path.join(e.get('directory', ''), e['file']))
        if wanted and source not in wanted:
            continue
        if not source.startswith(ROOT + '/') or source in seen:
            continue
        seen.add(source)
        jobs.append((source, unit_args(e, pch), rules))
    if not jobs:
        print('check-code: no unit to check', file=sys.stderr)
        return 2
    findings, marked, errors = set(), set(), []
    with multiprocessing.Pool(max(1, opts.jobs)) as pool:
        for f, m, e in pool.imap_unordered(check_unit, jobs, chunksize=1):
            findings |= f
            marked |= m
            errors += e
    if errors:
        print('check-code: units that do not parse (the checks need their whole AST):', file=sys.stderr)
        for e in errors[:20]:
            print('  ' + e, file=sys.stderr)
        return 2
    for path, line, rule, text in sorted(findings):
        print(f'{path}:{line}: [{rule}] {text}', file=sys.stderr)
    if findings:
        return 1
    print(f'check-code: {len(jobs)} units, {len(marked)} marked entries, rules {",".join(sorted(rules))}: '
          'no finding')
    return 0


if __name__ == '__main__':
    sys.exit(main())
