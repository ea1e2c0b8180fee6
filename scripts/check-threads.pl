#!/usr/bin/perl
# Thread contracts that a script can see (run by scripts/check-threads.sh).
#
# 1. The words are case-sensitive, as a sentence of a header writes them.
#    A header whose opening comment says "Main thread only" restricts every
#    public function it declares (members and free functions); a comment
#    right above one declaration that says "Main thread only", "Never from
#    the main thread" or "Only on <queue>" restricts that one, and "Any
#    thread" there exempts it. Every restricted function that has code
#    (inline in the header or in a .cpp file) must open with the check:
#    CHECK_ON_MAIN_THREAD(), CHECK_OFF_MAIN_THREAD() or CHECK_ON_SEQUENCE(...)
#    (platform/dispatch/ThreadChecker.h). Constructors, destructors and
#    functions without code (= 0, = default, = delete) are not entries.
# 2. No thread is detached: a thread belongs to whoever starts it.
use strict;
use warnings;

my @headers = grep { !m{^(tests|fuzz|bench)/|^platform/testing/} } split /\n/, `git ls-files '*.h'`;
my @sources = grep { !m{^(tests|fuzz|bench)/|^platform/testing/} } split /\n/, `git ls-files '*.cpp'`;
my @problems;

sub slurp { local $/; open my $f, '<', $_[0] or die "$_[0]: $!"; my $t = <$f>; close $f; return $t; }

sub ruleOf {
  my ($comment) = @_;
  $comment =~ s{\s*\n\s*(//)?\s*}{ }g;  # a phrase may wrap at a line's end
  return 'any' if $comment =~ /\bAny thread\b/ && $comment !~ /Main thread only/;
  return 'main' if $comment =~ /\bMain thread only\b/;
  return 'off' if $comment =~ /\bNever from the main thread\b/;
  return 'queue' if $comment =~ /\bOnly on (the )?\w*\s*queue\b/;
  return undef;
}
my %macro = (main => 'CHECK_ON_MAIN_THREAD()', off => 'CHECK_OFF_MAIN_THREAD()', queue => 'CHECK_ON_SEQUENCE(');

# The name of the function a statement declares, or undef.
sub functionName {
  my ($text) = @_;
  my ($angle, $i) = (0, 0);
  for my $c (split //, $text) {
    if ($c eq '<') { $angle++ } elsif ($c eq '>') { $angle-- if $angle > 0 }
    elsif ($c eq '(' && $angle == 0) {
      my $before = substr($text, 0, $i);
      return undef if $before =~ /(^|\W)(return|if|while|for|switch|using|typedef|static_assert|decltype|alignas)\s*$/;
      return undef if $before =~ /=|\boperator\b/;
      return $1 if $before =~ /(~?[A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)*)\s*$/;
      return undef;
    }
    $i++;
  }
  return undef;
}

# Splits C++ text (comments kept apart) into statements at the level where
# declarations live; calls $onStatement->(text, endChar, bodyStart, line,
# scopeInfo, commentAbove) for each.
sub scan {
  my ($file, $onStatement) = @_;
  my $text = slurp($file);
  my @scopes = ({kind => 'file', access => 'public', name => ''});
  my ($stmt, $pending, $line, $stmtLine) = ('', '', 1, 1);
  my ($paren, $i, $n) = (0, 0, length $text);
  while ($i < $n) {
    my $c = substr($text, $i, 1);
    if ($c eq "\n") { $line++; $stmt .= ' '; $i++; next; }
    if (substr($text, $i, 2) eq '//') {
      my $end = index($text, "\n", $i); $end = $n if $end < 0;
      $pending .= substr($text, $i + 2, $end - $i - 2) . "\n" if $stmt =~ /^\s*$/;
      $i = $end; next;
    }
    # A quote after a digit separates digits (1'000); otherwise a literal starts.
    if ($c eq '"' || ($c eq "'" && substr($text, $i - 1, 1) !~ /[0-9A-Fa-f]/)) {
      my $j = $i + 1;
      while ($j < $n && substr($text, $j, 1) ne $c) { $j++ if substr($text, $j, 1) eq '\\'; $j++; }
      $stmt .= 'S'; $i = $j + 1; next;
    }
    if ($c eq '#' && $stmt =~ /^\s*$/) { my $end = index($text, "\n", $i); $i = $end < 0 ? $n : $end; next; }
    my $scope = $scopes[-1];
    if ($scope->{kind} eq 'body' || $scope->{kind} eq 'other') {
      if ($c eq '{') { push @scopes, {kind => 'other'} }
      elsif ($c eq '}') { pop @scopes }
      $i++; next;
    }
    $stmtLine = $line if $stmt =~ /^\s*$/;
    if ($c eq '(') { $paren++ } elsif ($c eq ')') { $paren-- }
    if ($paren > 0) { $stmt .= $c; $i++; next; }
    if ($c eq ':' && $scope->{kind} eq 'class' && $stmt =~ /^\s*(public|private|protected)\s*$/) {
      $scope->{access} = $1; $stmt = ''; $pending = ''; $i++; next;
    }
    if ($c eq ';') {
      $onStatement->($stmt, ';', '', $stmtLine, $scope, $pending);
      $stmt = ''; $pending = ''; $i++; next;
    }
    if ($c eq '}') { pop @scopes; $stmt = ''; $pending = ''; $i++; next; }
    if ($c eq '{') {
      my $kind = 'other';
      if ($stmt =~ /^\s*(?:inline\s+)?namespace\b/ || $stmt =~ /^\s*extern\s+S\s*$/) { $kind = 'namespace' }
      elsif ($stmt =~ /^\s*(?:template\s*<.*>\s*)?(class|struct)\s+(?:\w+\s*\(.*?\)\s*)*(\w+)[^=(]*$/) {
        push @scopes, {kind => 'class', access => ($1 eq 'struct' ? 'public' : 'private'), name => $2};
        $stmt = ''; $pending = ''; $i++; next;
      }
      elsif ($stmt =~ /^\s*(?:typedef\s+)?(enum|union)\b/ || $stmt =~ /=\s*$/ || $stmt !~ /\)/) { $kind = 'other' }
      else {
        $kind = 'body';
        my $rest = substr($text, $i + 1, 400);
        $rest =~ s{//[^\n]*}{}g;
        $onStatement->($stmt, '{', $rest, $stmtLine, $scope, $pending, $i);
      }
      push @scopes, {kind => $kind};
      $stmt = ''; $pending = ''; $i++; next;
    }
    $stmt .= $c; $i++;
  }
}

sub problem {
  my ($file, $line, $at, $key, $rule) = @_;
  push @problems, "$file:$line: $key is restricted ($rule) and its code does not open with $macro{$rule}";
}

sub opensWithCheck {
  my ($body, $rule) = @_;
  my $want = quotemeta $macro{$rule};
  return $body =~ /^\s*$want/;
}

# Restricted entries, from the headers.
my %restricted;  # "Class::name" or "::name" => rule
my %freeHeader;  # "::name" => stem of the header that declares it
for my $h (@headers) {
  my $text = slurp($h);
  my ($opening) = $text =~ m{\A(?:#pragma once\s*\n)?((?://[^\n]*\n)+)};
  my $fileRule = defined $opening ? ruleOf($opening) : undef;
  $fileRule = undef if defined $fileRule && $fileRule eq 'any';
  my $any = 0;
  (my $flat = $text) =~ s{\s*\n\s*(//)?\s*}{ }g;
  $any = 1 if $flat =~ /Main thread only|Never from the main thread|Only on (the )?\w*\s*queue/;
  next unless $any;
  (my $stem = $h) =~ s{.*/|\.h$}{}g;
  scan($h, sub {
    my ($stmt, $end, $body, $line, $scope, $comment, $at) = @_;
    return if $scope->{kind} ne 'file' && $scope->{kind} ne 'namespace' && $scope->{kind} ne 'class';
    return if $scope->{kind} eq 'class' && $scope->{access} ne 'public';
    my $name = functionName($stmt);
    return unless defined $name;
    $name =~ s/.*:://;
    return if $scope->{kind} eq 'class' && ($name eq $scope->{name} || $name =~ /^~/);
    return if $stmt =~ /=\s*(0|default|delete)\s*$/;
    return if $stmt =~ /\bfriend\b/;
    my $rule = ruleOf($comment) // $fileRule;
    return unless defined $rule && $rule ne 'any';
    my $key = ($scope->{kind} eq 'class' ? $scope->{name} : '') . "::$name";
    if ($end eq '{') {
      problem($h, $line, $at, $key, $rule) unless opensWithCheck($body, $rule);
    } else {
      $restricted{$key} = $rule;
      $freeHeader{$key} = $stem if $scope->{kind} ne 'class';
    }
  });
}

# Their definitions out of line.
for my $s (@sources) {
  (my $stem = $s) =~ s{.*/|\.cpp$}{}g;
  scan($s, sub {
    my ($stmt, $end, $body, $line, $scope, $comment, $at) = @_;
    return unless $end eq '{';
    my $name = functionName($stmt);
    return unless defined $name;
    my $key;
    if ($name =~ /(\w+)::(~?\w+)$/) { $key = "$1::$2" } else { $key = "::$name"; }
    my $rule = $restricted{$key};
    return unless defined $rule;
    return if exists $freeHeader{$key} && $freeHeader{$key} ne $stem;
    problem($s, $line, $at, $key, $rule) unless opensWithCheck($body, $rule);
  });
}

# Detached threads.
for my $f (@headers, @sources, grep { m{^(tests|fuzz|bench)/|^platform/testing/} } split /\n/, `git ls-files '*.h' '*.cpp'`) {
  open my $in, '<', $f or die; my $n = 0;
  while (my $l = <$in>) { $n++; (my $code = $l) =~ s{//.*}{}; push @problems, "$f:$n: a detached thread: $l" =~ s/\n$//r if $code =~ /\.detach\s*\(\s*\)/; }
  close $in;
}

if (@problems) {
  print STDERR "Thread contracts not kept (see scripts/check-threads.pl):\n", map { "$_\n" } @problems;
  exit 1;
}
