// Pointer shapes the server shows one after the other (--pointers): a shape of its own when the
// session is up, then, at each key the client presses, no pointer, the usual arrow, and the shape
// again from the client's cache. Prints "pointer shape", "pointer hidden", "pointer default",
// "pointer cached" as each goes.
#pragma once

struct rdp_update;

class PointerShapes {
public:
    // Sends the steps due once `keysPressed` keys were pressed, each once.
    void Follow(rdp_update* update, int keysPressed);

private:
    int next_ = 0; // the next step
};
