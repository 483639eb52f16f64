#pragma once

#include "platform/standin/standin_platform_paths.h"
#include "tools/standin-tools/standin_tool_state.h"

#include <QTemporaryDir>

namespace zm::standin {

// A fresh stand-in root in a temporary folder with every stand-in tool
// installed and an empty state folder; removed with the object.
class StandinToolRoot {
public:
    StandinToolRoot();

    bool valid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    const StandinPlatformPaths& paths() const { return m_paths; }
    const StandinToolState& state() const { return m_state; }

private:
    QTemporaryDir m_dir;
    StandinPlatformPaths m_paths;
    StandinToolState m_state;
    bool m_valid = false;
};

} // namespace zm::standin
