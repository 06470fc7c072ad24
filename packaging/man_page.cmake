# Writes a manual page (section 1) of ovilar or ovilar-admin from the program's own help texts,
# so the page says what the program says. Run as a script:
#   cmake -DPROGRAM=path/to/ovilar-admin -DVERSION=1.0.0.0 -DOUTPUT=ovilar-admin.1 -P man_page.cmake
#   cmake -DPROGRAM=path/to/ovilar -DLANGUAGE=en -DVERSION=1.0.0.0 -DOUTPUT=ovilar.1 -P man_page.cmake
# LANGUAGE is de (the default) or en; ovilar-admin has a German page only.

foreach(variable PROGRAM VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "man_page.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT DEFINED LANGUAGE)
  set(LANGUAGE de)
endif()
get_filename_component(name "${PROGRAM}" NAME)

# The standard output of one call of the program, which must succeed.
function(program_help result)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE error
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} ${ARGN} ended with ${status}: ${error}")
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

if(name STREQUAL "ovilar")
  program_help(help --help)
  set(synopsis ".B ovilar\n.RB [ \\-\\-help | \\-\\-version ]\n")
  set(see_also ".BR ovilar\\-admin (1)\n")
  if(LANGUAGE STREQUAL "de")
    roff_literal(help_roff "${help}")
    file(WRITE "${OUTPUT}"
".TH OVILAR 1 \"\" \"ovilar ${VERSION}\" \"Benutzerbefehle\"
.SH NAME
ovilar \\- Ergebnismeldungen der Rundenwettkämpfe eines Schützenvereins
.SH ÜBERSICHT
${synopsis}.SH BESCHREIBUNG
${help_roff}.SH SIEHE AUCH
${see_also}")
    return()
  endif()

  # The English page names the options and variables of the German help, each with the
  # English text below: one the help does not name, or one named without a text here, stops
  # the build.
  set(english_--help "prints the German help, the text of the German manual page")
  set(english_--version "prints the version and the data folder, without a window")
  set(english_OVILAR_HOME
      "the data folder (settings, Database/, Reports/, Nachrichten/). Without it: the program's "
      "folder when the program is not installed and files can be made there, else "
      "$XDG_DATA_HOME/ovilar (mostly ~/.local/share/ovilar).")
  set(known --help --version OVILAR_HOME)
  foreach(section Optionen Umgebung)
    string(REGEX MATCH "${section}:\n(  [^\n]*\n?)+" block "${help}")
    string(REGEX MATCHALL "\n  [-A-Za-z_]+" items "\n${block}")
    set(roff "")
    foreach(item IN LISTS items)
      string(STRIP "${item}" item)
      list(REMOVE_ITEM known "${item}")
      if(NOT DEFINED english_${item})
        message(FATAL_ERROR "ovilar --help names ${item}, the English manual page does not")
      endif()
      string(REPLACE "-" "\\-" heading "${item}")
      string(JOIN "" text ${english_${item}})
      string(REPLACE "-" "\\-" text "${text}")
      string(APPEND roff ".TP\n.B ${heading}\n${text}\n")
    endforeach()
    set(${section}_roff "${roff}")
  endforeach()
  if(known)
    message(FATAL_ERROR "ovilar --help no longer names ${known}")
  endif()
  file(WRITE "${OUTPUT}"
".TH OVILAR 1 \"\" \"ovilar ${VERSION}\" \"User Commands\"
.SH NAME
ovilar \\- result reports of a shooting club's league matches
.SH SYNOPSIS
${synopsis}.SH DESCRIPTION
Ovilar records the result reports of a shooting club's league matches: every shooter's rings,
read from a target\\-reading machine, tallied by hand or typed in, the league's checks, printing,
and sending the reports to the league office. Without an option it starts with the login.
.PP
The program's windows and messages are in German; so is
.BR \"ovilar \\-\\-help\" ,
which the German manual page shows.
.SH OPTIONS
${Optionen_roff}.SH ENVIRONMENT
${Umgebung_roff}.SH SEE ALSO
${see_also}")
  return()
endif()

program_help(overview --help)
roff_literal(overview_roff "${overview}")

# The commands are the overview's lines "  name ..." under "Befehle:".
string(REGEX MATCH "Befehle:\n(.*)\n\n" command_block "${overview}")
# "security-ini set" and "get" are two commands of their own.
string(REGEX MATCHALL "\n  [a-z][a-z-]+( set| get)?" command_lines "\n${CMAKE_MATCH_1}")
set(commands_roff "")
foreach(line IN LISTS command_lines)
  string(STRIP "${line}" command)
  separate_arguments(command_words UNIX_COMMAND "${command}")
  program_help(help ${command_words} --help)
  # The usage line names the program as it was called here; the page names the command.
  string(REPLACE "Usage: ${PROGRAM} " "Usage: ovilar-admin ${command} " help "${help}")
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
${commands_roff}.SH SIEHE AUCH
.BR ovilar (1)
")
