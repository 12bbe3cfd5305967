// How the process's heap gives memory back to the system. A battle's turn
// frees large blocks (route search tables, sight tables, record buffers) and
// asks for them again moments later; a heap that returns the freed top or a
// freed mapped block to the system has every page of the next one zeroed
// afresh by the kernel on first touch.
#pragma once

// Keeps freed memory in the process for reuse: the heap's top is not trimmed
// below a large margin and only very large blocks get mappings of their own.
// Changes no result, only where memory comes from. Call once, early in main.
void keepFreedHeapMemory();
