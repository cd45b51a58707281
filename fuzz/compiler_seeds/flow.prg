* control flow, procedures and the console
STORE 0 TO i
DO WHILE i < 5
  STORE i + 1 TO i
  DO CASE
    CASE i = 2
      LOOP
    CASE i = 4
      EXIT
    OTHERWISE
      ?? STR(i,2), 'x' + "y" + [z]
  ENDCASE
ENDDO
IF .NOT. 1 = 2 .AND. 'AB' $ 'xABy'
  ? $('abcdef',2,3), !('low'), TRIM('a  '), LEN('abc'), @('b','abc'), INT(7.5)
ELSE
  ? 'no'
ENDIF
TEXT
  lines; as &written *
ENDTEXT
@ 5,10 SAY 'Name' GET i PICTURE '999'
@ $+1,0
CLEAR GETS
STORE 'A+1' TO expr
STORE 2 TO a
? &expr, TYPE(nothing), DATE(), TIME()
RELEASE ALL LIKE e*
QUIT
