#pragma once

// Starts the threads of the mesh libraries' parallel loops and returns once they run (or after a
// few milliseconds). Called on a thread of its own beside other work shortly before a large
// weld, which then finds them running instead of starting them on its way.
void gf_startMeshLoopThreads();
