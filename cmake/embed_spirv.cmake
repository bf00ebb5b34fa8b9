# Writes a C++ source holding the words of one SPIR-V module.
file(READ ${INPUT} bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR word_count "${hex_length} / 8")
# SPIR-V words are little-endian on disk: reorder each group of four bytes into one 0x… literal.
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1u," words "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\nnamespace {\nalignas(4) const std::uint32_t words[${word_count}] = {${words}};\n}\nstd::span<const std::uint32_t> ${SYMBOL}() { return {words, ${word_count}}; }\n}\n")
