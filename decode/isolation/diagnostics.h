// Why a picture failed, told to whoever asked to know. The program's standard error carries its
// two fixed texts only; the reasons go to a descriptor of their own, kDiagnosticDescriptor, and
// only when the process was started with it open (the launcher's --verbose hands it its own
// standard error there). Reading no configuration, the program learns of the wish only so.
#pragma once

#include <string>

namespace decode {

// The descriptor diagnostics are written to when it is open at start.
constexpr int kDiagnosticDescriptor = 3;

// Looks once whether kDiagnosticDescriptor is open, and keeps it from every process started
// later (close-on-exec, and the decoder's processes close it). Call first thing in main, before
// anything opens a descriptor of its own.
void OpenDiagnostics();

// Writes diagnostics to fd from now on (-1: nowhere); tests only.
void SetDiagnosticDescriptorForTesting(int fd);

// True when diagnostics are written somewhere: only then are reasons worth working out.
bool DiagnosticsOn();

// Writes "varnolt: NAME: REASON" and a line end, when diagnostics are on.
void Diagnose(const std::string& name, const std::string& reason);

// Writes "varnolt: TEXT" to standard error, once in the process's life however often it is
// called: for the one failure that costs every picture (no decoder workers).
void SayOnce(const std::string& text);

// Writes "varnolt: TEXT" to standard error: for a failure that costs a whole format, which its
// caller says once.
void Say(const std::string& text);

// A signal's name, "SIGSEGV".
std::string SignalName(int signal);

// A system call's name on this machine ("socket"), or its number.
std::string SystemCallName(int call);

}  // namespace decode
