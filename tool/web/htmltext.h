// The texts of the system as the text of a web page: every name a door,
// a caller or the operator gave is taken as data, never as markup.
#pragma once

#include <string>

// UTF-8 made safe to stand in HTML text and in a quoted attribute: & < > "
// and ' as character references; a byte that is no part of a UTF-8
// character, and a control character (none of which a page may hold),
// as U+FFFD, so that a journal edited by hand cannot break the page; the
// bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069) left out, so that none reorders a cell's text.
std::string htmlEscaped(const std::string& utf8);

// A name as the page shows it, from UTF-8 (the journal's, or code page 437
// converted): the host's display codes taken out, as the page has colours
// of its own and a code shown raw means nothing to a reader, then escaped.
std::string htmlOfName(const std::string& utf8);
