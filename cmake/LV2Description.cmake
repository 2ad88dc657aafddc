# cmake -DBUNDLE=<Gorlan.lv2> -DURI=<plug-in URI> -P LV2Description.cmake
# Corrects the Turtle files JUCE 8's LV2 helper writes, so that they say what they mean and pass
# lv2_validate; each edit applies only where the helper wrote what it corrects, so running it again
# changes nothing.
# Replaces one passage of a file; the arguments are single, as their semicolons are Turtle's.
function(replace_in file from to)
    file(READ ${BUNDLE}/${file} text)
    string(REPLACE "${from}" "${to}" edited "${text}")
    if(NOT edited STREQUAL text)
        file(WRITE ${BUNDLE}/${file} "${edited}")
    endif()
endfunction()

# The plug-in carries a maintainer and a release, which DOAP defines for projects only; the
# maintainer's home page and mailbox would name the Turtle file itself.
replace_in(dsp.ttl "\ta lv2:InstrumentPlugin ;\n" "\ta lv2:InstrumentPlugin , doap:Project ;\n")
replace_in(dsp.ttl "\t\tfoaf:homepage <> ;\n\t\tfoaf:mbox <> ;\n" "")

# The editor's resize limit is a feature it accepts, not data it offers; the options interface is
# data it offers, not a feature it accepts. Each stays listed where it belongs.
replace_in(ui.ttl "\t\tui:noUserResize ,\n\t\tui:resize ;\n" "\t\tui:resize ;\n")
replace_in(ui.ttl "\t\topts:interface ,\n\t\topts:options ;\n" "\t\topts:options ;\n")

# The presets' state names the program by a property of the plug-in's own, declared here.
set(program "<${URI}:Program>")
file(READ ${BUNDLE}/manifest.ttl manifest)
if(manifest MATCHES "${program} \"" AND NOT manifest MATCHES "\n${program}\n")
    file(APPEND ${BUNDLE}/manifest.ttl
        "\n${program}\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
        "\trdfs:label \"program\" ;\n\trdfs:range xsd:int .\n")
endif()
