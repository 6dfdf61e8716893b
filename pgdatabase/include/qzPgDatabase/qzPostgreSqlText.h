#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>

#include <cstdint>
#include <string>

namespace qz::pg {

// Pure functions: any thread may call them.

/// The text as one SQL string literal: enclosed in single quotes, each single
/// quote inside doubled, every other byte kept. Exact because every
/// connection of this library pins standard_conforming_strings to on (a
/// backslash is an ordinary character). Prefer bound parameters; this is for
/// statements that cannot take any (DDL, LISTEN payloads, scripts).
QZPGDATABASE_EXPORT std::string ToQuottedAndEscapedString(const std::string& text);

/// The name as one SQL identifier: enclosed in double quotes, each double
/// quote inside doubled, so that any name (a schema or role made of a
/// caller's text) stays one identifier with its case kept.
QZPGDATABASE_EXPORT std::string ToQuotedIdentifier(const std::string& name);

/// The body of a function or DO block as one dollar-quoted string: "$$"
/// around it, or the first of "$q$", "$q1$", "$q2$"... when "$$" would end
/// it early (a literal inside holding "$$", a body ending in "$"), so that
/// no text quoted inside the body can close it.
QZPGDATABASE_EXPORT std::string ToDollarQuotedString(const std::string& body);

/// Seconds as an interval literal: "'HH:MM:SS'::interval", the hours with at
/// least two digits (3661 gives "'01:01:01'::interval").
QZPGDATABASE_EXPORT std::string SecToInterval(std::uint64_t seconds);

} // namespace qz::pg
