# cmake -DPROGRAM=path -DNAME=name -DSUMMARY=text -DVERSION=v -DOUT=file -P make_man.cmake
# Writes the man page of a program from its own --help text, so the two
# never tell different stories: the usage line becomes the synopsis, the
# rest the description, kept as the program lays it out.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${rc}): ${err}")
endif()
# roff: a backslash is \e, a minus is \-, a line may not begin with . or '.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(FIND "${help}" "\n" first)
string(SUBSTRING "${help}" 0 ${first} usage)
string(SUBSTRING "${help}" ${first} -1 body)
string(REGEX REPLACE "^Usage: " "" usage "${usage}")
string(REGEX REPLACE "^\n+" "" body "${body}")
string(TOUPPER "${NAME}" upper)
set(see "")
string(REPLACE "," ";" SEE_ALSO "${SEE_ALSO}")
foreach(other IN LISTS SEE_ALSO)
  if(see)
    string(APPEND see ",\n")
  endif()
  string(APPEND see ".BR ${other} (1)")
endforeach()
file(WRITE ${OUT}
".TH ${upper} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${SUMMARY}
.SH SYNOPSIS
.nf
${usage}
.fi
.SH DESCRIPTION
.nf
${body}.fi
.SH SEE ALSO
${see}
")
