* ADDPROG.PRG -- a program recorded on a tape; the tape's time left follows
ERASE
APPEND BLANK
@ 2,0 SAY "Tape       " GET TAPE PICTURE "999"
@ 3,0 SAY "Title      " GET TITLE
@ 4,0 SAY "Hours      " GET HRS PICTURE "99"
@ 5,0 SAY "Minutes    " GET MIN PICTURE "99"
@ 6,0 SAY "Counter at " GET INDEXSTRT PICTURE "9999"
@ 7,0 SAY "Counter to " GET INDEXEND PICTURE "9999"
READ
STORE TAPE TO tapeno
STORE # TO added
DO ONTAPE
STORE 360 - used TO left
GO added
REPLACE TIMELEFT WITH STR(INT(left / 60), 2) + ":" + $(STR(100 + left - INT(left / 60) * 60, 3), 2, 2)
? "Time left on tape " + STR(tapeno,3) + ": " + TIMELEFT
WAIT
RETURN
