# Writes the manual page of tallyrook-cli from the program's own help text, so
# the page and `tallyrook-cli help` cannot drift apart. Run as a script:
#   cmake -DCLI=<program> -DOUTPUT=<file> -DVERSION=<x.y.z> -DDATE=<YYYY-MM-DD> -DDATA_DIR=<scratch> -P ManPage.cmake
# The help text's shape: "Usage:" line, "Commands:" with a command at two
# spaces (its description after a gap, or on lines indented to the description
# column), and closing paragraphs at the margin.
cmake_minimum_required(VERSION 3.25)

foreach(required CLI OUTPUT VERSION DATE DATA_DIR)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "ManPage.cmake needs -D${required}=...")
    endif()
endforeach()

# The program logs each run; a scratch data folder keeps the build away from
# the user's own.
set(ENV{TALLYROOK_DATA_DIR} "${DATA_DIR}")
execute_process(COMMAND "${CLI}" help
    OUTPUT_VARIABLE help RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${CLI} help failed (${status}): ${errors}")
endif()

# roff: a backslash is \e, a minus sign is \-, and a line may not start with a
# dot or an apostrophe.
function(roff_escape text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(synopsis "")
set(commands "")
set(closing "")
set(section "")
set(term "")
set(text "")
set(DESCRIPTION_COLUMN 19)

macro(flush_command)
    if(NOT term STREQUAL "")
        roff_escape("${term}" t)
        roff_escape("${text}" d)
        string(APPEND commands ".TP\n.B ${t}\n${d}\n")
    endif()
    set(term "")
    set(text "")
endmacro()

# Square brackets and semicolons would bend CMake's list splitting: they travel
# as stand-ins and come back per line.
string(REPLACE "[" "@LB@" help "${help}")
string(REPLACE "]" "@RB@" help "${help}")
string(REPLACE ";" "@SC@" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(text_separator "")
foreach(line IN LISTS lines)
    string(REPLACE "@LB@" "[" line "${line}")
    string(REPLACE "@RB@" "]" line "${line}")
    string(REPLACE "@SC@" ";" line "${line}")
    if(line MATCHES "^Usage: (.*)$")
        set(synopsis "${CMAKE_MATCH_1}")
    elseif(line STREQUAL "Commands:")
        set(section commands)
    elseif(line STREQUAL "")
        if(section STREQUAL "commands")
            flush_command()
            set(section closing)
        endif()
    elseif(section STREQUAL "commands")
        string(REGEX MATCH "^ *" indent "${line}")
        string(LENGTH "${indent}" depth)
        string(STRIP "${line}" body)
        if(depth EQUAL 2)
            flush_command()
            # "name [options]   what it does" on one line: the gap splits them.
            if(body MATCHES "^(.*[^ ])   +([^ ].*)$")
                set(term "${CMAKE_MATCH_1}")
                set(text "${CMAKE_MATCH_2}")
            else()
                set(term "${body}")
            endif()
        elseif(depth GREATER_EQUAL DESCRIPTION_COLUMN)
            string(APPEND text "${text_separator}${body}")
        else()
            string(APPEND term " ${body}")
        endif()
        if(text STREQUAL "")
            set(text_separator "")
        else()
            set(text_separator " ")
        endif()
    elseif(section STREQUAL "closing")
        roff_escape("${line}" l)
        string(APPEND closing "${l}\n")
    endif()
endforeach()
flush_command()
if(synopsis STREQUAL "" OR commands STREQUAL "")
    message(FATAL_ERROR "The help text of ${CLI} no longer has the shape this script reads")
endif()
roff_escape("${synopsis}" synopsis)

file(WRITE "${OUTPUT}" ".TH TALLYROOK\\-CLI 1 \"${DATE}\" \"Tallyrook ${VERSION}\" \"User Commands\"
.SH NAME
tallyrook\\-cli \\- the Tallyrook shop from the command line
.SH SYNOPSIS
${synopsis}
.SH DESCRIPTION
.B tallyrook\\-cli
works on the same data folder as the Tallyrook window program and applies the same rules:
products, sales and invoices, voiding, customers, stock history, reports, product import,
and database backups. It prints plain text, or JSON with \\fB\\-\\-json\\fR where a command offers it.
The window and the command line may work on one data folder at the same time.
.SH COMMANDS
${commands}.SH EXIT STATUS
${closing}.SH ENVIRONMENT
.TP
.B TALLYROOK_DATA_DIR
The data folder, in place of the default.
.SH FILES
.TP
.I ~/.local/share/Tallyrook
The data folder (under \\fB$XDG_DATA_HOME\\fR when that is set): \\fIinventory.db\\fR, \\fIconfig.json\\fR,
\\fIcompany_logo.png\\fR, \\fIBackups/\\fR and \\fIlogs/app.log\\fR.
")
