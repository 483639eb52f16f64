#pragma once

namespace zm::theme {

// Registers the faces built into the app's resources (figures, display,
// icons) and maps the three role families onto them, with the Chinese face
// behind each; sets the application font to the base role. Idempotent.
void registerAppFonts();

} // namespace zm::theme
