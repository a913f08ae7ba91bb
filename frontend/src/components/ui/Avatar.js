import { AvatarFallback as RekaFallback, AvatarImage as RekaImage, AvatarRoot } from 'reka-ui'
import { styled } from './styled.js'

export const Avatar = styled('Avatar', AvatarRoot, 'relative flex size-8 shrink-0 overflow-hidden rounded-full')
export const AvatarImage = styled('AvatarImage', RekaImage, 'aspect-square size-full object-cover')
export const AvatarFallback = styled('AvatarFallback', RekaFallback, 'flex size-full items-center justify-center rounded-full bg-muted text-xs')
