// How many files a run may still open: the process's limit on open descriptors (getrlimit) less
// those it holds. Reading many files at the same time must stay within it, or a run that
// succeeds with one job would fail with "Too many open files" with more.
#pragma once

// The descriptors the process can still open below its soft limit, at least 0; a large number
// where there is no limit.
long spareDescriptors();
