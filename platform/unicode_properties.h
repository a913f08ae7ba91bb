#pragma once
// The Unicode character properties the program asks about.
//
// On this machine ICU answers. On Windows (which has no ICU the program may count on) the
// system's GetStringTypeW answers for the Basic Multilingual Plane, and the few properties it
// does not know (format characters, white space, the planes above) come from Unicode's fixed
// ranges.

namespace mykestrix::platform {

// False for control, format, surrogate, private-use, unassigned and separator characters
// (the plain space included: callers that show it as itself test for it first).
bool is_printable_character(char32_t cp);

// Unicode's Grapheme_Extend: the character joins the one before it when shown.
bool is_grapheme_extend(char32_t cp);

// Unicode's White_Space.
bool is_white_space(char32_t cp);

// Unicode's Alphabetic, or a character with a numeric value (Numeric_Type other than None):
// the letters, letter-like marks, digits, numerals and fractions of every script.
bool is_alphanumeric(char32_t cp);

}  // namespace mykestrix::platform
