#pragma once

#include "core/async/task.h"
#include "platform/vpn/os/child_launcher.h"

#include <QProcessEnvironment>

#include <array>
#include <memory>

namespace zm::vpn {

// The started xray.exe: pid, standard input (write, closeInput), exit code
// and kill.
using SpawnedXray = ChildProcess;

// The only variables xray.exe gets from the client's environment.
inline constexpr std::array<const char*, 18> kXrayEnvironmentAllowList{"SystemRoot",
                                                                       "WINDIR",
                                                                       "PATH",
                                                                       "PATHEXT",
                                                                       "TEMP",
                                                                       "TMP",
                                                                       "USERPROFILE",
                                                                       "APPDATA",
                                                                       "LOCALAPPDATA",
                                                                       "PROGRAMDATA",
                                                                       "NUMBER_OF_PROCESSORS",
                                                                       "PROCESSOR_ARCHITECTURE",
                                                                       "OS",
                                                                       "ComSpec",
                                                                       "HOMEDRIVE",
                                                                       "HOMEPATH",
                                                                       "USERNAME",
                                                                       "USERDOMAIN"};

// The variables of `own` whose names are on the allow list, compared without
// regard to letter case (as Windows does), under their own spelling.
QProcessEnvironment xrayChildEnvironment(const QProcessEnvironment& own);

// Starts xray.exe with exactly the allowed part of `own` as its environment;
// its output is discarded. A start failure throws ProcessError.
Task<std::shared_ptr<SpawnedXray>> launchXrayProcess(ChildLauncher& launcher, const QProcessEnvironment& own,
                                                     QString executable, QStringList arguments,
                                                     QString workingDirectory);

} // namespace zm::vpn
