/*
 * Fills a fresh temporary folder with the tools; the root counts as valid only when both steps
 * succeed.
 */
#include "tools/standin-tools/standin_tool_root.h"

namespace zm::standin {

StandinToolRoot::StandinToolRoot()
    : m_paths(m_dir.path())
    , m_state(m_dir.path() + QLatin1Char('/') + QLatin1String(kStateFolderName)) {
    m_valid = m_dir.isValid() && installStandinTools(m_dir.path(), QStringLiteral(ZM_STANDIN_TOOL_BINARY));
}

} // namespace zm::standin
