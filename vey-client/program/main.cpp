// The program's entry: everything happens in the library's `vey_client::main`.
#include "vey-client/src/run.hpp"

int main(int argc, char** argv) { vey_client::main(argc, argv); }
