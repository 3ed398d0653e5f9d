# bash completion for vantor-cli                               -*- shell-script -*-

_vantor_cli_images() {
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$1")
    fi
}

_vantor_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    local i command='' dashdash=''
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --name=value: bash splits at the "=".
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --) [[ -n $command ]] && dashdash=1 ;;
            locate | show | set | check | export-boot | import-boot) [[ -z $command ]] && command=${COMP_WORDS[i]} ;;
        esac
    done

    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W 'locate show set check export-boot import-boot -h --help --version' -- "$cur")
        return
    fi
    if [[ -n $dashdash ]]; then
        _vantor_cli_images "$cur"
        return
    fi

    local peripherals='mouse keyboard gun analog_y2 analog_x2 analog_y1 analog_x1 analog_l
        analog_r exp_dpad z y x d c start_a_b_dpad mem_card mic puru_puru other vga_box sega_os'
    local fields='--media-id --media-config --control-digits --ext-periph-digit --video-digit
        --os-digit --product-id --version --release-date --first-read-filename --manufacturer
        --title'
    local options='-h --help --quiet --jobs --allow-outside'
    case $command in
        show | check) options+=' --json' ;;
        set)
            options+=" $fields --regions --on --off --area-text --region-free"
            options+=' --fix-media-id --all-copies --dry-run --reseal'
            ;;
    esac

    case $prev in
        --on | --off)
            [[ $command == set ]] || return
            # A comma-separated list: complete its last name.
            local done_names=''
            [[ $cur == *,* ]] && done_names=${cur%,*},
            mapfile -t COMPREPLY < <(compgen -P "$done_names" -W "$peripherals" -- "${cur##*,}")
            compopt -o nospace 2>/dev/null
            return
            ;;
        --regions)
            [[ $command == set ]] || return
            mapfile -t COMPREPLY < <(compgen -W 'JUE JU JE UE J U E' -- "$cur")
            return
            ;;
        --jobs)
            mapfile -t COMPREPLY < <(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 1)")" -- "$cur")
            return
            ;;
        --media-id | --media-config | --control-digits | --ext-periph-digit | --video-digit | \
            --os-digit | --product-id | --version | --release-date | --first-read-filename | \
            --manufacturer | --title)
            # A value of the user's own.
            [[ $command == set ]] && return
            ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options --" -- "$cur")
        return
    fi
    _vantor_cli_images "$cur"
} &&
    complete -F _vantor_cli vantor-cli

# ex: filetype=sh
