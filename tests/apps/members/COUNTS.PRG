* COUNTS.PRG -- members, monthly givers, temporary families
ERASE
COUNT FOR MEMBER TO members
COUNT FOR ASSOCMEM TO assoc
COUNT FOR MONTHLY .AND. .NOT. TEMPORARY TO givers
COUNT FOR "Last call" $ COMMENT2 TO called
? "Members", members
? "Associates", assoc
? "Monthly, not temporary", givers
? "Called", called
WAIT
RETURN
