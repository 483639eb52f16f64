#pragma once

#include "core/json/json.h"

#include <QString>

#include <string>
#include <string_view>

namespace zm::vpn {

// Member names as the Xray core reads them: its decoder matches a name
// without regard to letter case (Unicode simple folding, so "ſ" counts as
// "s" and the Kelvin sign as "k"), and of two names it takes for one the
// later wins. Every reader of a document handed to the core looks members up
// this way, or a name in another case slips past it.

// The name folded for comparison.
QString foldedXrayName(const std::string& name);
// The member the core would take for `name`, or none.
const json::Json* xrayMember(const json::Json& object, std::string_view name);
json::Json* xrayMember(json::Json& object, std::string_view name);
// The member for `name`, an object: the one found, made an object when it
// is none, or a new member `name` when absent.
json::Json& xrayObjectMember(json::Json& object, std::string_view name);
// True when no object anywhere in `value` holds two names the core takes
// for one.
bool xrayNamesDistinct(const json::Json& value);

} // namespace zm::vpn
