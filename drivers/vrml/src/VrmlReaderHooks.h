#pragma once

// What the generated scanner and parser call: input, the scanner's
// conversions and the grammar actions. Every action takes the indices its
// rule's symbols hold, consumes them (moving the elements into what it
// builds or freeing them) and answers the index of its result, 0 for
// nothing.

#include "tVrmlValue.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace qz {

class VrmlReaderPrivate;

// Token codes the scanner answers besides the keywords and the single
// characters . [ ] { }.
constexpr int kTokenTrue = 266;
constexpr int kTokenIdentifier = 292;
constexpr int kTokenString = 293;
constexpr int kTokenNumber = 294;

/// Parses the reader's open input to its end: 0 accepted, 1 syntax error,
/// 2 exhausted (a stack past 10000 entries, too many USE copies, or a
/// scanner fault), each of the last two reported with kind 4.
int vrmlParse(VrmlReaderPrivate& reader);

/// Up to capacity bytes of input; 0 at the end.
std::size_t vrmlReadInput(VrmlReaderPrivate& reader, char* buffer, std::size_t capacity);
int vrmlScanKeyword(VrmlReaderPrivate& reader, const char* word);
std::int64_t vrmlScanIntern(VrmlReaderPrivate& reader, const char* text);
/// A number word: kTokenNumber with the number, or kTokenIdentifier with
/// the index of the word when it is no whole number.
int vrmlScanNumber(VrmlReaderPrivate& reader, const char* word, tVrmlValue& number);
void vrmlScanAppendText(VrmlReaderPrivate& reader, const char* text);
void vrmlScanClearText(VrmlReaderPrivate& reader);
const char* vrmlScanText(VrmlReaderPrivate& reader);
/// UTF-8 characters up to the terminating zero: the bytes that start one.
/// Pieces of a text cut anywhere add up to the text's count.
int vrmlScanCharCount(const char* text);
void vrmlScanComment(VrmlReaderPrivate& reader, const char* text, int line);
void vrmlReportError(VrmlReaderPrivate& reader, const char* message, int line);

std::int64_t vrmlActionScene(VrmlReaderPrivate& reader, std::int64_t statements);
std::int64_t vrmlActionNewNodeArray(VrmlReaderPrivate& reader, std::int64_t node);
std::int64_t vrmlActionAppendNode(VrmlReaderPrivate& reader, std::int64_t array, std::int64_t node);
std::int64_t vrmlActionKeepNode(VrmlReaderPrivate& reader, std::int64_t element);
std::int64_t vrmlActionDefine(VrmlReaderPrivate& reader, std::int64_t name, std::int64_t node);
std::int64_t vrmlActionUse(VrmlReaderPrivate& reader, std::int64_t name,
                           const tVrmlLocation& location);
std::int64_t vrmlActionNode(VrmlReaderPrivate& reader, std::int64_t type, std::int64_t body,
                            const tVrmlLocation& location);
std::int64_t vrmlActionNewBody(VrmlReaderPrivate& reader, std::int64_t element);
std::int64_t vrmlActionAppendBodyElement(VrmlReaderPrivate& reader, std::int64_t body,
                                         std::int64_t element);
std::int64_t vrmlActionNameField(VrmlReaderPrivate& reader, std::int64_t name,
                                 std::int64_t value);
std::int64_t vrmlActionBool(VrmlReaderPrivate& reader, int token);
std::int64_t vrmlActionNewStrings(VrmlReaderPrivate& reader, std::int64_t text);
std::int64_t vrmlActionAppendString(VrmlReaderPrivate& reader, std::int64_t array,
                                    std::int64_t text);
std::int64_t vrmlActionNewNumbers(VrmlReaderPrivate& reader, const tVrmlValue& number);
std::int64_t vrmlActionAppendNumber(VrmlReaderPrivate& reader, std::int64_t numbers,
                                    const tVrmlValue& number);
/// Frees whatever string and element indices a dropped construct holds.
void vrmlDiscardStrings(VrmlReaderPrivate& reader, std::initializer_list<std::int64_t> strings);
void vrmlDiscardElements(VrmlReaderPrivate& reader, std::initializer_list<std::int64_t> elements);

} // namespace qz
