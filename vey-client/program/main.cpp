// The program's entry: everything happens in the library's `vey_client::main`, with the seams this
// executable links (seams.hpp).
#include "vey-client/program/seams.hpp"

int main(int argc, char** argv) { vey_client::main(argc, argv, vey_client::program::seams()); }
