// The thread messages: the numbers of the events that other threads (and later steps of the main
// thread) post to the main thread through raziri's SendMessageToApp.
#pragma once

#include <cstdint>

enum : uint16_t {
    WM_SKETCH_OFFER_DRAWING = 1026,
    WM_SKETCH_SESSION_ENDED = 1027,
    WM_SKETCH_SEND_DRAWING = 1028,
    WM_SKETCH_CONNECTED = 1029,
    WM_SKETCH_DISCONNECTED = 1030,
    WM_SKETCH_NOTIFY_CHANGED = 1031,
    WM_SKETCH_DRAW_OBJECT = 1032,
    WM_SKETCH_VIEW_NOTIFY = 1033,
    WM_SKETCH_MOVE_CLIENT_WINDOW = 1034,
    WM_SKETCH_UNDO = 1035,
    WM_SKETCH_REDO = 1036,
    WM_SKETCH_INVALIDATE = 1037,
    WM_SKETCH_REOPEN = 1038,
    WM_SKETCH_SEND_MAIL = 1039,
    WM_SKETCH_QUIT = 1040,
};
