// The art state: how far each art pet's files have come to this computer, for the bar. Answered by
// the art_state command and sent with the "art" event.
#pragma once

#include <string>
#include <vector>

#include "pack_store.h"
#include "shell.h"

namespace wf {

// {"pets": {<pet id>: {"all", "designs", "got", "ready"}}}
using ArtState = shell::Json;

// Every cast member whose art comes in packs: all but Dodozir, in roster order.
const std::vector<std::string>& art_pets();

// {"pets": {}} before the store exists. Holds the list lock throughout.
ArtState build_art_state();
ArtState build_art_state(PackStore* store);

// Forgets the remembered readiness, then sends the state to every window as "art".
void emit_art_state(shell::App& app);
void emit_art_state(shell::App& app, PackStore* store);

}  // namespace wf
