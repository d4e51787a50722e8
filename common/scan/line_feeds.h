// The count of line feeds in a stretch of buffered text, from which the reader tells the line of
// any position.
//
// It runs over every byte the reader drops from its buffer, so it is worth the vector code: a
// plain loop costs more than a tenth of the time of reading a record. The bytes are compared
// sixteen (SSE2) or thirty-two (AVX2, where the processor has it) at a time, each line feed
// counted in a byte lane, and the lanes are emptied into the total before they can overflow.
#pragma once

// The line feeds in [begin, end).
long countLineFeeds(const char* begin, const char* end);
