// Memory held back for a run that memory runs out for. Some of what the run builds needs memory
// to be taken apart again (a JSON document takes its elements apart through a list of its own):
// where a destructor finds none, the program would end on std::terminate instead of finishing,
// or of saying what went wrong. So the first allocation that fails gets one block back and is
// tried again; one that fails after it ends the run (std::bad_alloc); and while that failure is
// unwound, a second block pays for the way out.
#pragma once

// Sets the reserve aside; called first thing.
void holdMemoryReserve();
