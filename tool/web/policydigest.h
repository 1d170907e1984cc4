// The digest by which a content security policy names the page's one
// style element: SHA-256 of its text, in base 64 with padding. The page
// carries its own policy, and a web server may send the same one.
#pragma once

#include <string>
#include <string_view>

// "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=" for "abc".
std::string sha256Base64(std::string_view bytes);
