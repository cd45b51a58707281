* POSTING.PRG -- lesson payments posted into the totals of their month
SET TALK OFF
STORE 0 TO posted
IF FILE("POSTED.MEM")
  RESTORE FROM POSTED
ENDIF
STORE "JANUARY  FEBRUARY MARCH    APRIL    MAY      JUNE     " TO months
STORE months + "JULY     AUGUST   SEPTEMBEROCTOBER  NOVEMBER DECEMBER " TO months
SELECT SECONDARY
USE TOTALPAY INDEX PAYYEAR
SELECT PRIMARY
USE PAYMENTS
ERASE
@ 1,10 SAY "Posting payments after number " + STR(posted,4)
@ 2,10 SAY "A - add a payment first, Y - post, other - leave"
WAIT TO go
STORE !(go) TO go
IF go = "A"
  APPEND BLANK
  @ 4,10 SAY "Account " GET DACCT:NUM PICTURE "9999"
  @ 5,10 SAY "Name    " GET DLNAME
  @ 6,10 SAY "Date    " GET DDATE PICTURE "99/99/99"
  @ 7,10 SAY "Amount  " GET DAMOUNT
  READ
  STORE "Y" TO go
ENDIF
IF go <> "Y"
  RETURN
ENDIF
STORE 0 TO count
STORE 0 TO total
IF posted > 0
  GOTO posted
  SKIP
ELSE
  GO TOP
ENDIF
DO WHILE .NOT. EOF .AND. # > posted
  STORE $(DDATE,7,2) TO myear
  STORE VAL($(DDATE,1,2)) TO mmonth
  STORE TRIM($(months, mmonth * 9 - 8, 9)) TO mfield
  STORE DAMOUNT TO amount
  SELECT SECONDARY
  FIND &myear
  IF # = 0
    ? "No totals for the year " + myear
  ELSE
    REPLACE &mfield WITH &mfield + amount
  ENDIF
  SELECT PRIMARY
  STORE count + 1 TO count
  STORE total + amount TO total
  STORE # TO posted
  SKIP
ENDDO
SAVE TO POSTED
? STR(count,3) + " payments posted, " + STR(total,8,2)
* The week's deposits: one line per day in the file, through TOTAL.
TOTAL ON DDATE TO DAYS FIELDS DAMOUNT
USE DAYS
DO WHILE .NOT. EOF
  ? DDATE, DAMOUNT
  SKIP
ENDDO
SELECT SECONDARY
FIND 86
? "August 1986", AUGUST
WAIT
