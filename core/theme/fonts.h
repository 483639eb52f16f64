#pragma once

namespace zm::theme {

// Registers the faces built into the app's resources (figures, display,
// icons) and maps the three role families onto them, with the Chinese face
// behind each; sets the application font to the base role. Idempotent. Call
// it before the first text is laid out: on fontconfig systems it also leaves
// the compressed web-font copies of system faces out of the toolkit's lookup.
void registerAppFonts();

} // namespace zm::theme
