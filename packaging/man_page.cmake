# Writes the manual page of ovilar-admin (section 1) from its own help texts, so the page says
# what the program says. Run as a script:
#   cmake -DADMIN=path/to/ovilar-admin -DVERSION=1.0.0.0 -DOUTPUT=ovilar-admin.1 -P man_page.cmake

foreach(variable ADMIN VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "man_page.cmake needs -D${variable}=...")
  endif()
endforeach()

# The standard output of one call of ovilar-admin, which must succeed.
function(admin_help result)
  execute_process(COMMAND "${ADMIN}" ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE error
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ovilar-admin ${ARGN} ended with ${status}: ${error}")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Text as roff reads it unformatted: backslashes escaped, minus signs kept as such, and no
# line taken for a request.
function(roff_literal result text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(STRIP "${text}" text)
  set(${result} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

admin_help(overview --help)
roff_literal(overview_roff "${overview}")

# The commands are the overview's lines "  name ..." under "Befehle:".
string(REGEX MATCH "Befehle:\n(.*)\n\n" command_block "${overview}")
# "security-ini set" and "get" are two commands of their own.
string(REGEX MATCHALL "\n  [a-z][a-z-]+( set| get)?" command_lines "\n${CMAKE_MATCH_1}")
set(commands_roff "")
foreach(line IN LISTS command_lines)
  string(STRIP "${line}" command)
  separate_arguments(command_words UNIX_COMMAND "${command}")
  admin_help(help ${command_words} --help)
  # The usage line names the program as it was called here; the page names the command.
  string(REPLACE "Usage: ${ADMIN} " "Usage: ovilar-admin ${command} " help "${help}")
  roff_literal(help_roff "${help}")
  string(REPLACE "-" "\\-" heading "${command}")
  string(APPEND commands_roff ".SS ${heading}\n${help_roff}")
endforeach()

file(WRITE "${OUTPUT}"
".TH OVILAR\\-ADMIN 1 \"\" \"ovilar\\-admin ${VERSION}\" \"Benutzerbefehle\"
.SH NAME
ovilar\\-admin \\- Befehlszeilenwerkzeug von Ovilar für die Ligaleitung und Administratoren
.SH ÜBERSICHT
.B ovilar\\-admin
.I BEFEHL
.RI [ OPTIONEN ]
.br
.B ovilar\\-admin \\-\\-help
|
.B \\-\\-version
.SH BESCHREIBUNG
${overview_roff}.SH BEFEHLE
${commands_roff}")
