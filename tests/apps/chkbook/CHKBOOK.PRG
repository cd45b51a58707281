* CHKBOOK.PRG -- the cheque book: codes of the places paid, cheques and
* deposits entered, cheques reconciled, the spending analysed by code
SET TALK OFF
USE CODES
INDEX ON CODE:NU TO CODENUM
USE CODES INDEX CODENUM
SELECT SECONDARY
USE CHECKING
SELECT PRIMARY
STORE T TO XGAIN
DO WHILE XGAIN
  ERASE
  @ 5,20 SAY "Checking Account"
  @ 7,20 SAY "(1) Add a code number"
  @ 8,20 SAY "(2) Enter a cheque or deposit"
  @ 9,20 SAY "(3) Reconcile a cheque"
  @ 10,20 SAY "(4) Print the outstanding cheques"
  @ 11,20 SAY "(5) Analysis by code"
  @ 12,20 SAY "(0) Quit"
  STORE " " TO XES
  @ 14,20 SAY "Select " GET XES PICTURE "9"
  READ
  DO CASE
    CASE XES = "1"
      DO ADDCODE
    CASE XES = "2"
      DO ADDCHECK
    CASE XES = "3"
      DO RECON
    CASE XES = "4"
      SELECT SECONDARY
      REPORT FORM CLIST FOR .NOT. RECON TO PRINT
      SELECT PRIMARY
    CASE XES = "5"
      DO ANALYSE
    CASE XES = "0"
      STORE F TO XGAIN
  ENDCASE
ENDDO
QUIT
