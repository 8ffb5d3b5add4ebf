# fish completion for marvesk5 and mvsetup5.

function __marvesk5_files --argument-names want
    set -l suffix .mv5
    set -l tokens (commandline -opc)
    for i in (seq (count $tokens))
        if contains -- $tokens[$i] -S --suffix; and test $i -lt (count $tokens)
            set suffix $tokens[(math $i + 1)]
        end
    end
    for f in (commandline -ct)*
        if test -d $f
            echo (string trim -r -c / -- $f)/
        else if test $want = plain; and not string match -q -- "*$suffix" $f
            echo $f
        else if test $want = coded; and string match -q -- "*$suffix" $f
            echo $f
        end
    end
end

set -l cmds encode decode check info recover repair
complete -c marvesk5 -f
complete -c marvesk5 -n "not __fish_seen_subcommand_from $cmds help" -a "$cmds help"
complete -c marvesk5 -n "__fish_seen_subcommand_from help; and not __fish_seen_subcommand_from $cmds" -a "$cmds"
complete -c marvesk5 -n "__fish_seen_subcommand_from encode" -a "(__marvesk5_files plain)"
complete -c marvesk5 -n "__fish_seen_subcommand_from decode check info recover repair" -a "(__marvesk5_files coded)"
# Each option after the subcommands that take it, and only there.
set -l keyed "__fish_seen_subcommand_from encode decode check recover repair"
set -l coding "__fish_seen_subcommand_from encode decode"
set -l running "__fish_seen_subcommand_from encode decode recover repair"
set -l streaming "__fish_seen_subcommand_from encode decode repair"
complete -c marvesk5 -n $keyed -s k -l keys -r -F -d "the key file"
complete -c marvesk5 -n "__fish_seen_subcommand_from encode decode check repair" -s c -l config -r -F -d "the configuration file"
complete -c marvesk5 -n $running -s o -l output -r -F -d "the output of a single file"
complete -c marvesk5 -n $streaming -l stdout -d "every output to standard output"
complete -c marvesk5 -n $coding -s S -l suffix -x -d "the suffix of coded files"
complete -c marvesk5 -n "__fish_seen_subcommand_from encode decode check info" -s r -l recursive -d "take the files in folders"
complete -c marvesk5 -n $coding -l output-dir -x -a "(__fish_complete_directories)" -d "write the outputs under a folder"
complete -c marvesk5 -n $coding -s j -l jobs -x -d "files at once"
complete -c marvesk5 -n $running -s f -l force -d "replace an output that exists"
complete -c marvesk5 -n $coding -l no-sync -d "do not wait for the disk"
complete -c marvesk5 -n $running -s q -l quiet -d "no notices and warnings"
complete -c marvesk5 -n "__fish_seen_subcommand_from encode decode recover" -l progress -d "a progress bar"
complete -c marvesk5 -n "__fish_seen_subcommand_from encode decode recover" -l no-progress -d "no progress bar"
complete -c marvesk5 -n $coding -l strict -d "refuse what would not come back"
complete -c marvesk5 -n $coding -l eol -x -a "lf crlf" -d "line ends of the text"
complete -c marvesk5 -n "__fish_seen_subcommand_from $cmds" -s v -l verbose -d "say more"
complete -c marvesk5 -n "__fish_seen_subcommand_from info" -l json -d "JSON a file"
complete -c marvesk5 -n "__fish_seen_subcommand_from encode decode check recover" -l threads -x -d "threads for the keystream"
complete -c marvesk5 -n "__fish_seen_subcommand_from recover" -l key-order -d "also find the order of the keys"
complete -c marvesk5 -n "__fish_seen_subcommand_from recover" -l keys-out -r -F -d "write the keys in the order found"
complete -c marvesk5 -n "__fish_seen_subcommand_from recover" -l ignore-hash -d "search although the hash count differs"
complete -c marvesk5 -n "__fish_seen_subcommand_from repair" -l mark -x -d "the line that marks a gap"
complete -c marvesk5 -n "__fish_seen_subcommand_from repair" -l report-json -r -F -d "write the report as JSON"
complete -c marvesk5 -s h -l help -d "display the help"
complete -c marvesk5 -n "not __fish_seen_subcommand_from $cmds" -s V -l version -d "output the version"

complete -c mvsetup5 -l defaults -d "write CONFIG.MV5 with the default settings"
complete -c mvsetup5 -l user -d "write the user's own configuration"
complete -c mvsetup5 -l check -r -F -d "explain each line of a configuration"
complete -c mvsetup5 -l new-keys -r -F -d "write a new key file"
complete -c mvsetup5 -l count -x -d "the number of keys"
complete -c mvsetup5 -l check-keys -r -F -d "warn of doubtful key-file lines"
complete -c mvsetup5 -s f -l force -d "replace an existing file"
complete -c mvsetup5 -s h -l help -d "display the help"
complete -c mvsetup5 -s V -l version -d "output the version"
