#pragma once
// toml++'s types by name, for headers that only pass a table, node or key by reference: the whole
// library (text/toml.hpp) costs a compile about two seconds, so only the files that read or write
// TOML include it.
#include <toml++/impl/preprocessor.h>
#include <toml++/impl/forward_declarations.h>
