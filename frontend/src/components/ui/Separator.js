import { Separator as RekaSeparator } from 'reka-ui'
import { styled } from './styled.js'

export const Separator = styled('Separator', RekaSeparator, 'shrink-0 bg-border data-[orientation=horizontal]:h-px data-[orientation=horizontal]:w-full data-[orientation=vertical]:h-full data-[orientation=vertical]:w-px')
