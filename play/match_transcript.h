// The turns of the match being played at this mouse, noted as the match loops play them,
// so that a finished match can be saved as a record (kalvora --save-match FILE).
#pragma once

#include <span>
#include <string>

#include "board/sides.h"
#include "rules/match_record_file.h"

// Where the next finished match at this mouse is saved; "" (the default): nowhere. Once a
// match has been saved there, later ones are not.
void save_next_match_to(const std::string& path);

// A match of `mode` begins: its turns are noted from now on (online matches are not), with
// the side that plays first (against the computer, the computer when it starts).
void begin_transcript(match_mode mode);
// The turn just played, by the side whose turn it was; none after the match was decided.
void note_turn(std::span<const int> steps);
// The last `count` turns noted were taken back ("Back" against the computer): the record
// holds the turns as they stand, without them.
void take_back_noted_turns(std::size_t count);
// The match was decided, for `winner`: by the last turn noted, or by the human turn under
// way when it locked the ball, which the match loop never notes and is noted here.
void note_winner(side winner);

// The match noted so far as a record, when it was decided; none otherwise.
std::optional<recorded_match> transcript_record();

// After a match ended: saves it where save_next_match_to said, when it was decided and no
// match was saved there yet. A file that cannot be written is told on standard error.
void save_finished_match();
