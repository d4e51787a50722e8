// Linked into each program, not into the reader's library: before main, so that a value of
// COMPARISON_READER_ISA that cannot be used stops the program before it prints anything. The
// Python module, which loads the library into its caller's interpreter, raises the same words as
// an ImportError instead of ending that interpreter.
#include "instruction_set.h"

namespace {

[[maybe_unused]] const scan::InstructionSet chosen = scan::readerInstructionSet();

}  // namespace
