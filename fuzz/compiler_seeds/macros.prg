STORE 'LIST' TO cmd
STORE 0 TO k
DO WHILE k < 3
  &cmd FOR k > 1
  DO CASE
  CASE k = 0
    STORE cmd + ' OFF' TO cmd
  OTHERWISE
    STORE 'SKIP' TO cmd
    IF k = 2
      EXIT
    ENDIF
  ENDCASE
  STORE k + 1 TO k
ENDDO
ACCEPT TO act
&act.
#HINTS
# typed
&act 'GO TOP' "? 'x'"
MAIN.PRG:4 [DISPLAY]
