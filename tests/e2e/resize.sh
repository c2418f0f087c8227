#!/usr/bin/env bash
# Resizing while the title screen is up: too small a pane shows the notice, growing it back
# brings the title back exactly; 40 x 24 is enough; a larger pane centres the game; a program
# started in too small a pane shows the game once the pane grows, and the keys typed at the
# notice are dropped.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

notice="Terminal too small: needs 40 x 24"
e2e_start 40 25
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
# The screen as text, and the colours of a frame cell and of each text.
screen() {
    e2e_capture
    local cell
    for cell in "4 2" "6 12" "9 17" "12 5" "21 9"; do e2e_cell $cell; done
}
before=$(screen)

for size in "39 25" "40 23" "20 10"; do
    e2e_resize $size
    e2e_wait_pane "^ *$(cut -c1-${size% *} <<<"$notice" | sed "s/ *$//")"
    e2e_capture | grep -q "QUENDRIX" && e2e_fail "the title still shows at $size"
done

e2e_resize 40 25
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
e2e_expect_eq "title after growing back" "$before" "$(screen)"

e2e_resize 40 24
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
e2e_capture | grep -q "too small" && e2e_fail "the notice shows at 40 x 24"

e2e_resize 90 35
e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
e2e_wait_text 12 5 "B I B L E   Q U A R N   D R I L L"
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"

# Still the same run, still waiting for its key.
e2e_send x
e2e_wait_gone "QUENDRIX"
e2e_press_until_exit Escape
e2e_expect_restored

# Started too small: the notice first, the title once the pane is large enough. x then Esc
# typed at the notice would pass the title and end the program at the instructions page; they
# are dropped, so the x typed afterwards is the one that shows the instructions.
e2e_start 30 20
e2e_wait_pane "^ *Terminal too small:"
e2e_type x
e2e_send Escape
e2e_resize 40 25
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
e2e_expect_eq "title after starting small" "$before" "$(screen)"
e2e_send x
e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "
e2e_signal TERM
e2e_wait_exit 143
exit 0
