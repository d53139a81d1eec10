#pragma once
// What every window test starts from: the program-wide variables as at
// program start.

namespace test_support {

// Sets every program-wide variable of the program to its value at start:
// the generator's state, the worksheet's stored matrix and flags, the matrix
// window's hand-over variables and the two window pointers.
void ResetProgramState();

}  // namespace test_support
