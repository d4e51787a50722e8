/*
 * Runs the outcome test on one comparison file, named here.
 */
#include "run_outcome_test.h"

int main() {
    return runOutcomeTest("outcome_test_loss", "my_test_comp_loss.txt");
}
