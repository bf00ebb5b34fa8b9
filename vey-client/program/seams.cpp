/*
 * Supplies the ordinary program's seams by passing on `program_run_seams` unchanged.
 */
#include "vey-client/program/seams.hpp"

namespace vey_client::program {

RunSeams seams() { return program_run_seams(); }

}  // namespace vey_client::program
